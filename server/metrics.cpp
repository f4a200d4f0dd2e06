/*
 * Sorts measured times into histogram buckets and renders the server's figures as Prometheus text.
 * The observers raise buckets, count and sum together, and each time lands in a single bucket;
 * rendering adds the buckets up, since the text format wants cumulative ones. Render builds its
 * text afresh on each call, from the fields and the room counts passed in, and changes no figure.
 * No lock is taken, so updates and rendering must stay on one thread.
 */
#include "metrics.h"

#include <sstream>

namespace Morvane::server {

namespace {

// The first bucket whose bound (in microseconds) the time is within; the last one past them all.
template <size_t N>
size_t BucketOf(const std::array<uint64_t, N>& boundsMicros, std::chrono::nanoseconds took) {
    // Parts of a microsecond are cut off, so 25.9 µs still counts as 25. The time must not be
    // negative, or the unsigned cast would make it huge.
    uint64_t micros = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    // A time equal to a bound stays in that bucket, as the inclusive "le" label demands. The
    // result runs from 0 to N, so the array it indexes needs N + 1 places: for a round trip, 300
    // µs gives bucket 2 (bound 500), and 2 s gives bucket 8, past the last bound.
    size_t bucket = 0;
    while (bucket < N && micros > boundsMicros[bucket]) ++bucket;
    return bucket;
}

}  // namespace

void Metrics::ObserveRelay(std::chrono::nanoseconds latency) {
    ++latencyBuckets[BucketOf(kLatencyBucketsMicros, latency)];
    ++latencyCount;
    // The sum keeps the parts of a microsecond that the choice of bucket drops.
    latencySumSeconds += std::chrono::duration<double>(latency).count();
}

void RoundTrips::Observe(std::chrono::nanoseconds took, bool failed) {
    ++buckets[BucketOf(kBucketsMicros, took)];
    ++count;
    sumSeconds += std::chrono::duration<double>(took).count();
    // The call is already counted and timed above, so errors are a part of `count`, not an
    // addition to it.
    if (failed) ++errors;
}

namespace {

void RenderRoundTrips(std::ostringstream& out, const char* service, const RoundTrips& trips) {
    // `service` becomes part of the metric names unchanged, so it may hold only characters
    // Prometheus allows there: letters, digits and underscores.
    const std::string name = std::string("velmora_") + service + "_round_trip_seconds";
    out << "# HELP " << name << " Round trips to " << service << ", failed ones included.\n# TYPE " << name
        << " histogram\n";
    uint64_t cumulative = 0;
    for (size_t i = 0; i < RoundTrips::kBucketsMicros.size(); ++i) {
        // Buckets holding 3, 2 and 0 are written as 3, 5 and 5: each line counts the trips up to
        // its bound.
        cumulative += trips.buckets[i];
        // Bounds are stored in microseconds but labelled in seconds: 250 becomes 0.00025.
        out << name << "_bucket{le=\"" << double(RoundTrips::kBucketsMicros[i]) / 1e6 << "\"} " << cumulative
            << '\n';
    }
    // The extra bucket has no bound of its own. Adding it brings the +Inf line up to `count`,
    // which the format requires to be equal.
    cumulative += trips.buckets.back();
    out << name << "_bucket{le=\"+Inf\"} " << cumulative << '\n'
        << name << "_sum " << trips.sumSeconds << '\n'
        << name << "_count " << trips.count << '\n';
    const std::string errors = std::string("velmora_") + service + "_errors_total";
    out << "# HELP " << errors << " Calls to " << service << " that failed.\n# TYPE " << errors
        << " counter\n"
        << errors << ' ' << trips.errors << '\n';
}

}  // namespace

std::string Metrics::Render(const std::map<std::string, uint64_t>& rooms) const {
    std::ostringstream out;
    // Writes one metric with a single unlabelled value. It serves gauges as well as counters;
    // `type` tells which.
    auto counter = [&](const char* name, const char* help, const char* type, uint64_t value) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n'
            << name << ' ' << value << '\n';
    };
    counter("velmora_connections", "Open room connections.", "gauge", connectionsOpen);
    counter("velmora_connections_total", "Room connections opened.", "counter", connectionsTotal);
    counter("velmora_http_requests_total", "HTTP requests handled.", "counter", httpRequests);
    counter("velmora_frames_in_total", "Room frames received.", "counter", framesIn);
    counter("velmora_frames_out_total", "Room frames sent, one per recipient.", "counter", framesOut);
    counter("velmora_audit_write_failures_total", "Audit lines that could not be written.", "counter",
            auditWriteFailures);
    counter("velmora_push_connections", "Devices listening on the push channel.", "gauge",
            pushConnectionsOpen);
    counter("velmora_push_notifications_total", "Notifications handed to devices, one per device.", "counter",
            pushNotificationsSent);

    out << "# HELP velmora_rooms Rooms by state.\n# TYPE velmora_rooms gauge\n";
    // A fixed list, so each of these states has a line even at 0, and a state under another name
    // in `rooms` is not shown.
    for (const char* state : {"waiting", "playing", "finished"}) {
        auto it = rooms.find(state);
        out << "velmora_rooms{state=\"" << state << "\"} " << (it == rooms.end() ? 0 : it->second) << '\n';
    }
    out << "# HELP velmora_dropped_claims_total Claims not relayed, by reason.\n"
           "# TYPE velmora_dropped_claims_total counter\n";
    // A reason appears once it has been counted; before that only the header lines are written.
    // Labels are not escaped, so reasons, and the causes below, must hold no quote, backslash or
    // line break.
    for (const auto& [reason, count] : droppedClaims)
        out << "velmora_dropped_claims_total{reason=\"" << reason << "\"} " << count << '\n';
    out << "# HELP velmora_closed_connections_total Room and push connections the server closed, by cause.\n"
           "# TYPE velmora_closed_connections_total counter\n";
    for (const auto& [cause, count] : closedConnections)
        out << "velmora_closed_connections_total{cause=\"" << cause << "\"} " << count << '\n';

    out << "# HELP velmora_relay_latency_seconds Time from reading a frame to queueing it for every "
           "recipient.\n"
           "# TYPE velmora_relay_latency_seconds histogram\n";
    uint64_t cumulative = 0;
    for (size_t i = 0; i < kLatencyBucketsMicros.size(); ++i) {
        // The same running sum as in RenderRoundTrips, over the relay's own bounds.
        cumulative += latencyBuckets[i];
        out << "velmora_relay_latency_seconds_bucket{le=\"" << double(kLatencyBucketsMicros[i]) / 1e6
            << "\"} " << cumulative << '\n';
    }
    cumulative += latencyBuckets.back();
    out << "velmora_relay_latency_seconds_bucket{le=\"+Inf\"} " << cumulative << '\n'
        << "velmora_relay_latency_seconds_sum " << latencySumSeconds << '\n'
        << "velmora_relay_latency_seconds_count " << latencyCount << '\n';

    out << "# HELP velmora_forwarded_calls_total Room calls forwarded to the room's owner node, by outcome.\n"
           "# TYPE velmora_forwarded_calls_total counter\n";
    for (const char* outcome : {"relayed", "failed"}) {
        // find is used because operator[] would insert a missing outcome, which a const method
        // can't do. Both outcomes thus show 0 before their first call.
        auto it = forwardedCalls.find(outcome);
        out << "velmora_forwarded_calls_total{outcome=\"" << outcome << "\"} "
            << (it == forwardedCalls.end() ? 0 : it->second) << '\n';
    }
    counter("velmora_lease_renewals_total", "Renewals of this node's lease in the cluster.", "counter",
            leaseRenewals);
    counter("velmora_leases_lost_total",
            "Renewals that found this node's lease gone (Redis emptied, or silent too long).", "counter",
            leasesLost);
    counter("velmora_take_overs_total", "Games of lapsed nodes this node carried on.", "counter", takeOvers);
    counter("velmora_take_over_failures_total", "Games of lapsed nodes that could not be rebuilt.", "counter",
            takeOverFailures);
    counter("velmora_rooms_fenced_total", "Rooms another node had taken over, closed here.", "counter",
            roomsFenced);
    counter("velmora_node_renewals_total", "Renewals of this node's record in the cluster's Redis.",
            "counter", nodeRenewals);
    counter("velmora_node_renewal_failures_total", "Renewals of this node's record that failed.", "counter",
            nodeRenewalFailures);
    counter("velmora_push_relayed_total", "Notifications from other nodes handed to this node's devices.",
            "counter", pushRelayed);
    // The name passed here shapes the metrics: "redis" gives velmora_redis_round_trip_seconds and
    // velmora_redis_errors_total.
    RenderRoundTrips(out, "redis", redis);
    RenderRoundTrips(out, "postgresql", postgres);
    return out.str();
}

}  // namespace Morvane::server
