/*
 * Builds a P-256 key and a certificate signed with that same key, then writes both as PEM files
 * and returns their paths. The order matters: name, public key and extensions go in first, because
 * the signature made afterwards covers them.
 */
#include "support/SelfSignedCertificate.h"

#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <utility>

namespace TestSupport {

TestCertificate MakeSelfSignedCertificate(const std::string& folder)
{
    TestCertificate files { folder + "/cert.pem", folder + "/key.pem" };
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr)
        throw std::runtime_error("could not create a key or certificate");
    // The version field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting an hour in the past tolerates a peer whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is its own issuer and subject. The "hash" key identifier is computed from
    // its public key, so the key must already be set.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        { NID_subject_alt_name, "IP:127.0.0.1" },
        { NID_basic_constraints, "critical,CA:TRUE" },
        { NID_key_usage, "critical,digitalSignature,keyCertSign" },
        { NID_subject_key_identifier, "hash" },
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension == nullptr)
            throw std::runtime_error("could not create a certificate extension");
        X509_add_ext(cert, extension, -1);
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(cert, key, EVP_sha256()) == 0)
        throw std::runtime_error("could not sign the certificate");

    std::FILE* certOut = std::fopen(files.certFile.c_str(), "wb");
    std::FILE* keyOut = std::fopen(files.keyFile.c_str(), "wb");
    // The && chain stops at the first failure, so neither PEM writer is handed a null stream.
    const bool written = certOut != nullptr && keyOut != nullptr && PEM_write_X509(certOut, cert) == 1
        && PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certOut != nullptr)
        std::fclose(certOut);
    if (keyOut != nullptr)
        std::fclose(keyOut);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!written)
        throw std::runtime_error("could not write the certificate files");
    return files;
}

} // namespace TestSupport
