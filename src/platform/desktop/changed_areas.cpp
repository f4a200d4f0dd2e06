#include "platform/desktop/changed_areas.h"

#include <algorithm>
#include <limits>

namespace engine {
namespace {

int64_t Area(const SDL_Rect& r) {
    return int64_t(r.w) * int64_t(r.h);
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect both;
    SDL_UnionRect(&a, &b, &both);
    return both;
}

// The pixels joining two areas into their bounding box adds beyond those they cover.
int64_t JoinCost(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect overlap;
    const int64_t shared = SDL_IntersectRect(&a, &b, &overlap) ? Area(overlap) : 0;
    return Area(Union(a, b)) - Area(a) - Area(b) + shared;
}

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Joins every pair that overlaps or costs at most kJoinSlack until none is left; a joined box may reach
// others, so the scan starts over after each join.
void JoinNear(std::vector<SDL_Rect>& areas) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size() && !joined; ++i)
            for (size_t j = i + 1; j < areas.size() && !joined; ++j)
                if (SDL_HasIntersection(&areas[i], &areas[j]) ||
                    JoinCost(areas[i], areas[j]) <= ChangedAreas::kJoinSlack) {
                    areas[i] = Union(areas[i], areas[j]);
                    areas.erase(areas.begin() + std::ptrdiff_t(j));
                    joined = true;
                }
    }
}

// Marks the longest run of equal pairs, in order, between a list of `n` and one of `m` (Myers's
// shortest edit script, which finds it in time growing with the number of edits, not the lists'
// lengths: usually a few commands came, went or changed among hundreds). False when it takes more
// than kMaxEdits edits.
template <class Equal>
bool MatchInOrder(size_t n, size_t m, Equal equal, std::vector<bool>& matchedA, std::vector<bool>& matchedB) {
    constexpr int kMaxEdits = 256;
    const int N = int(n), M = int(m), offset = kMaxEdits + 1;
    std::vector<int> v(2 * kMaxEdits + 3, 0);
    std::vector<std::vector<int>> trace;  // v before each round
    int edits = -1;
    for (int d = 0; d <= kMaxEdits && edits < 0; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]);
            int x = down ? v[size_t(offset + k + 1)] : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < N && y < M && equal(size_t(x), size_t(y))) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= N && y >= M) {
                edits = d;
                break;
            }
        }
    }
    if (edits < 0) return false;
    for (int d = edits, x = N, y = M; d >= 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const int k = x - y;
        const bool down =
            k == -d || (k != d && before[size_t(offset + k - 1)] < before[size_t(offset + k + 1)]);
        const int fromX = d == 0 ? 0 : before[size_t(offset + (down ? k + 1 : k - 1))];
        const int fromY = d == 0 ? 0 : fromX - (down ? k + 1 : k - 1);
        const int snakeX = d == 0 ? 0 : (down ? fromX : fromX + 1);
        while (x > snakeX && y > (d == 0 ? 0 : snakeX - k)) {
            --x, --y;
            matchedA[size_t(x)] = matchedB[size_t(y)] = true;
        }
        x = fromX;
        y = fromY;
    }
    return true;
}

}  // namespace

std::vector<SDL_Rect> ChangedAreas::Merge(std::vector<SDL_Rect> areas, int screenWidth, int screenHeight) {
    const SDL_Rect screen = {0, 0, screenWidth, screenHeight};
    std::vector<SDL_Rect> kept;
    for (const SDL_Rect& a : areas)
        if (SDL_Rect cut; SDL_IntersectRect(&a, &screen, &cut)) kept.push_back(cut);
    // Joining takes time growing with the cube of the count: past kMaxJoined, one box around them all.
    if (kept.size() > size_t(kMaxJoined)) {
        SDL_Rect all = kept.front();
        for (const SDL_Rect& a : kept) all = Union(all, a);
        kept = {all};
    }
    JoinNear(kept);
    while (kept.size() > size_t(kMaxAreas)) {
        size_t bestI = 0, bestJ = 1;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < kept.size(); ++i)
            for (size_t j = i + 1; j < kept.size(); ++j)
                if (const int64_t cost = JoinCost(kept[i], kept[j]); cost < best) {
                    best = cost;
                    bestI = i;
                    bestJ = j;
                }
        kept[bestI] = Union(kept[bestI], kept[bestJ]);
        kept.erase(kept.begin() + std::ptrdiff_t(bestJ));
        JoinNear(kept);  // the joined box may now overlap another
    }
    int64_t covered = 0;
    for (const SDL_Rect& a : kept) covered += Area(a);
    if (double(covered) > kWholeScreenShare * double(Area(screen))) return {screen};
    return kept;
}

std::vector<SDL_Rect> ChangedAreas::Find(std::span<const DrawCommand> commands,
                                         std::span<const SDL_Rect> bounds, int screenWidth,
                                         int screenHeight) const {
    if (!remembered_ || screenWidth != width_ || screenHeight != height_)
        return {SDL_Rect{0, 0, screenWidth, screenHeight}};
    auto same = [&](size_t before, size_t now) {
        return SameRect(bounds_[before], bounds[now]) && versions_[before] == PixelVersion(commands[now]) &&
               SameLook(commands_[before], commands[now]);
    };
    const size_t n = commands_.size(), m = commands.size();
    size_t start = 0, end = 0;
    while (start < n && start < m && same(start, start)) ++start;
    while (end < n - start && end < m - start && same(n - 1 - end, m - 1 - end)) ++end;

    // The middles, matched as closely as a short edit script allows.
    std::vector<bool> matchedBefore(n - start - end), matchedNow(m - start - end);
    if (!MatchInOrder(
            matchedBefore.size(), matchedNow.size(),
            [&](size_t i, size_t j) { return same(start + i, start + j); }, matchedBefore, matchedNow)) {
        // Too many edits to trace: pair by pair when the middles are as long, or nothing matched.
        std::fill(matchedBefore.begin(), matchedBefore.end(), false);
        std::fill(matchedNow.begin(), matchedNow.end(), false);
        if (n == m)
            for (size_t i = 0; i < matchedBefore.size(); ++i)
                matchedBefore[i] = matchedNow[i] = same(start + i, start + i);
    }
    std::vector<SDL_Rect> changed;
    for (size_t i = 0; i < matchedBefore.size(); ++i)
        if (!matchedBefore[i]) changed.push_back(bounds_[start + i]);
    for (size_t j = 0; j < matchedNow.size(); ++j)
        if (!matchedNow[j]) changed.push_back(bounds[start + j]);
    return Merge(std::move(changed), screenWidth, screenHeight);
}

void ChangedAreas::Remember(std::vector<DrawCommand> commands, std::vector<SDL_Rect> bounds, int screenWidth,
                            int screenHeight) {
    versions_.resize(commands.size());
    std::transform(commands.begin(), commands.end(), versions_.begin(), PixelVersion);
    commands_ = std::move(commands);
    bounds_ = std::move(bounds);
    width_ = screenWidth;
    height_ = screenHeight;
    remembered_ = true;
}

void ChangedAreas::Forget() {
    remembered_ = false;
    commands_.clear();
    bounds_.clear();
    versions_.clear();
}

}  // namespace engine
