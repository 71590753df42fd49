// Update manifests: the input is checked as it stands (its signature almost
// never verifies), then signed with the target's own key so that the reader
// of the file and exec lines sees it too. An accepted manifest holds only
// allowed names, https addresses and well-formed digests.
#include <sodium.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/net/update_check.h"

namespace {

unsigned char g_public[crypto_sign_PUBLICKEYBYTES], g_secret[crypto_sign_SECRETKEYBYTES];
std::string g_key;

std::string to_base64(const unsigned char* bytes, size_t n) {
    std::vector<char> out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    return out.data();
}

bool name_ok(const std::string& n) {
    if (n.empty() || n.size() > 64 || n[0] == '.') return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// The scheme ignores case, as the reader and the download's https check do
// ("HTTPS://" and "httPs://" are https addresses).
bool https_address(const std::string& url) { return strncasecmp(url.c_str(), "https://", 8) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {1, 2, 3};
    crypto_sign_seed_keypair(g_public, g_secret, seed);
    g_key = to_base64(g_public, sizeof g_public);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_key.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    shell::update_manifest_t m;
    std::string why;
    shell::verify_update_manifest(text, g_key, &m, &why);

    unsigned char sig[crypto_sign_BYTES];
    const std::string body = text.empty() || text.back() == '\n' ? text : text + "\n";
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), g_secret);
    const std::string signed_text = body + "sig=" + to_base64(sig, sizeof sig) + "\n";
    if (shell::verify_update_manifest(signed_text, g_key, &m, &why)) {
        for (const shell::update_file_t& f : m.files)
            if (!name_ok(f.name) || f.sha256_hex.size() != 64 || !https_address(f.url)) std::abort();
        if (!m.exec.empty() && !name_ok(m.exec)) std::abort();
    }
    return 0;
}
