#include "updater/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "text/hex.h"

namespace vidmora::updater {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
    hex = Trimmed(hex);
    PublicKey key{};
    const std::optional<std::string> bytes = HexDecode(hex);
    if (!bytes || bytes->size() != key.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

const PublicKey& BuiltInUpdateKey() {
    // The build checks the key file's form, so this cannot fail.
    static const PublicKey key = PublicKeyFromHex(VIDMORA_UPDATE_PUBLIC_KEY_HEX).value();
    return key;
}

SignatureCheck CheckArchiveSignature(const std::string& archive_path, std::string_view signature,
                                     const PublicKey& key) {
    if (signature.size() != crypto_sign_BYTES) return SignatureCheck::kMalformed;
    std::ifstream in(archive_path, std::ios::binary);
    if (!in) return SignatureCheck::kUnreadable;
    // An update is a few megabytes: it is read whole, as plain Ed25519 signs
    // the whole message.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return SignatureCheck::kUnreadable;
    if (sodium_init() < 0) return SignatureCheck::kBad;
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                                   bytes.data(), bytes.size(), key.data());
    return result == 0 ? SignatureCheck::kValid : SignatureCheck::kBad;
}

}  // namespace vidmora::updater
