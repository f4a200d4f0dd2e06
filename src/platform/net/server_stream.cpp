/*
 * Sets up the client's side of TLS and runs its handshake. MakeClientTls builds the context that
 * demands a verified certificate, a ServerStream given that context layers TLS over its TCP
 * stream, and Handshake ties the check to one host. Without a context the stream stays plain and
 * Handshake returns at once.
 */
#include "platform/net/server_stream.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace engine {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

std::shared_ptr<ssl::context> MakeClientTls(const std::string& caFile) {
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    tls->set_verify_mode(ssl::verify_peer);
    boost::system::error_code ec;
    // Debian's ca-certificates, where OpenSSL looks by default.
    tls->set_default_verify_paths(ec);
    if (!caFile.empty()) {
        tls->load_verify_file(caFile, ec);
        if (ec) throw CertificateError("serverCaFile " + caFile + " can't be read as PEM certificates");
    }
    return tls;
}

ServerStream::ServerStream(asio::io_context& ioc, ssl::context* tls) : tcp_(ioc) {
    if (tls) tls_.emplace(tcp_, *tls);
}

asio::awaitable<void> ServerStream::Handshake(const std::string& host) {
    if (!tls_) co_return;
    SSL* ssl = tls_->native_handle();
    boost::system::error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    // An address is matched against the certificate's IP entries. A name is also sent as SNI,
    // which carries host names and not addresses, so the server can pick its certificate.
    if (!notAnAddress) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    try {
        co_await tls_->async_handshake(ssl::stream_base::client, asio::use_awaitable);
    } catch (const boost::system::system_error&) {
        // The handshake's exception doesn't separate a bad certificate from a lost connection; the
        // verify result does.
        const long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK)
            throw CertificateError(std::string("The server's certificate is not trusted (") +
                                   X509_verify_cert_error_string(verified) + ")");
        throw;
    }
}

}  // namespace engine
