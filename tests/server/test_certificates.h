/*
 * Creates a throwaway certificate authority and issues server certificates from it. The
 * constructor builds the self-signed CA and writes its certificate; each later call for a server
 * certificate makes a fresh key and signs with the CA key kept in memory. Both kinds are filled
 * in, extended, signed and then written, and signing has to follow the extensions because the
 * signature covers them. A new object means a new CA, so certificates from an earlier one don't
 * verify against it.
 */
#pragma once
// A certificate authority of the test's own and server certificates it signs, made at test time with
// OpenSSL and written as PEM files into a folder: what an operator's private CA hands a server.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Morvane::server::testing {

class TestCertificates {
public:
    // A new CA, its certificate at `CaFile()`.
    explicit TestCertificates(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
        caKey_.reset(EVP_EC_gen("P-256"));
        ca_.reset(NewCertificate(caKey_.get(), "Velmora test CA", nullptr));
        // The CA is passed as its own issuer, since it signs itself.
        Extend(ca_.get(), ca_.get(), NID_basic_constraints, "critical,CA:TRUE");
        Extend(ca_.get(), ca_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        // Derived from the public key already set on the certificate. Server certificates refer to
        // this identifier, so the CA must have it before any are issued.
        Extend(ca_.get(), ca_.get(), NID_subject_key_identifier, "hash");
        Sign(ca_.get(), caKey_.get());
        Write(dir_ / "ca.pem", [&](FILE* f) { return PEM_write_X509(f, ca_.get()); });
    }

    std::string CaFile() const { return (dir_ / "ca.pem").string(); }

    // A server certificate signed by this CA for `names` (an OpenSSL subjectAltName list such as
    // "IP:127.0.0.1,DNS:localhost"): writes `<stem>.crt` and `<stem>.key`, their paths returned.
    std::pair<std::string, std::string> Server(const std::string& stem,
                                               const std::string& names = "IP:127.0.0.1,DNS:localhost") {
        Key key(EVP_EC_gen("P-256"));
        Certificate cert(NewCertificate(key.get(), "velmora-server", ca_.get()));
        Extend(cert.get(), ca_.get(), NID_basic_constraints, "critical,CA:FALSE");
        Extend(cert.get(), ca_.get(), NID_ext_key_usage, "serverAuth");
        // A client compares the host it dialled with this list, so a test using another name or
        // address must pass it in `names`.
        Extend(cert.get(), ca_.get(), NID_subject_alt_name, names.c_str());
        // Copies the CA's subject key identifier, which ties this certificate to the key that
        // signed it.
        Extend(cert.get(), ca_.get(), NID_authority_key_identifier, "keyid");
        Sign(cert.get(), caKey_.get());
        const auto crt = dir_ / (stem + ".crt"), pem = dir_ / (stem + ".key");
        Write(crt, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
        Write(pem, [&](FILE* f) {
            // No cipher and no passphrase: the key is written unencrypted, so it loads without a
            // prompt.
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        return {crt.string(), pem.string()};
    }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct CertificateFree {
        void operator()(X509* x) const { X509_free(x); }
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
    using Certificate = std::unique_ptr<X509, CertificateFree>;

    // A null `issuer` makes the certificate name itself as issuer. The caller owns the result,
    // which is still unsigned.
    static X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer) {
        // Shared by every instance in the process, so a CA never gives two of its certificates the
        // same serial.
        static long serial = 1;
        X509* x = X509_new();
        // The version field counts from zero, so 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
        // Valid from an hour ago, so a clock running slightly behind still accepts it, until a day
        // from now.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
        X509_set_pubkey(x, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // The subject must be filled in by now, because a self-issued certificate copies its own.
        X509_set_issuer_name(x, X509_get_subject_name(issuer ? issuer : x));
        return x;
    }
    static void Extend(X509* x, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, x, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension) throw std::runtime_error(std::string("test certificate: bad extension ") + value);
        // The certificate takes a copy, appended at the end, so the original is still ours to
        // free.
        X509_add_ext(x, extension, -1);
        X509_EXTENSION_free(extension);
    }
    static void Sign(X509* x, EVP_PKEY* key) {
        // X509_sign returns the signature's size, and zero on failure.
        if (!X509_sign(x, key, EVP_sha256())) throw std::runtime_error("test certificate: can't sign");
    }
    template <typename F>
    static void Write(const std::filesystem::path& path, F write) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) throw std::runtime_error("test certificate: can't write " + path.string());
        // The result is held until the file is closed, so a failed write doesn't leak the handle
        // when it throws.
        const bool ok = write(f);
        std::fclose(f);
        if (!ok) throw std::runtime_error("test certificate: can't write " + path.string());
    }

    std::filesystem::path dir_;
    Key caKey_;
    Certificate ca_;
};

}  // namespace Morvane::server::testing
