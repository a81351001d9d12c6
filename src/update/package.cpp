/*
 * Builds and checks the signed statements that accompany release packages, and names the package
 * files. PackageStatement hashes a file with SHA-256 and writes the header and fields that get
 * signed. VerifyPackage cuts a statement at its signature line and verifies the Ed25519 signature
 * over the bytes before it with the key in the rules. Only after that does it parse the fields and
 * compare them with the rules and with the file's actual size and digest. digestOf is the one
 * place where the package file is read.
 */
#include "update/package.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "update/version.h"

namespace update {

namespace {

// A statement must start with exactly these bytes, newline included; they are part of the signed
// message.
constexpr std::string_view kHeader = "Orvelin signed package 1\n";
constexpr std::string_view kSignatureKey = "signature: ";

// The key releases are signed with; its private half is kept off this tree
// (docs/updates.md tells how a release is signed).
constexpr TPublicKey kReleaseKey = {0xca, 0xa9, 0x53, 0x11, 0x42, 0xa4, 0x79, 0x90, 0x3a, 0x98, 0x4d,
                                    0xce, 0x90, 0x0e, 0x7c, 0x16, 0x6f, 0xcf, 0x36, 0x13, 0xfb, 0x36,
                                    0x1c, 0x90, 0xd1, 0x82, 0x23, 0xc8, 0x04, 0x29, 0xa2, 0x21};

struct TDigest {
    bool ok = false;
    int64_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};

// Reads the file in 64 KiB chunks. The size is the sum of gcount, so the short final read counts
// too. Reaching end of file sets fail, which is normal here; only bad means a read error.
TDigest digestOf(const std::string& path) {
    TDigest d;
    std::ifstream in(path, std::ios::binary);
    if (!in) return d;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return d;
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::streamsize n = in.gcount();
        if (n > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
        d.size += n;
    }
    if (in.bad()) return d;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return d;
    // Two digits per byte, high nibble first, so 0xab becomes "ab" and the 32-byte digest becomes
    // 64 characters.
    static const char* hex = "0123456789abcdef";
    for (unsigned i = 0; i < len; ++i) {
        d.sha256 += hex[md[i] >> 4];
        d.sha256 += hex[md[i] & 15];
    }
    d.ok = true;
    return d;
}

// Strict base64 of exactly 64 bytes (88 characters ending in "==").
bool decodeSignature(std::string_view text, std::array<unsigned char, 64>& out) {
    // 64 bytes encode to 88 characters ending in two '=' signs. EVP_DecodeBlock does not strip
    // padding, so it reports 66 bytes: the signature plus two padding zeros. Any invalid character
    // makes it return -1 instead.
    if (text.size() != 88 || text.substr(86) != "==") return false;
    unsigned char decoded[66];
    if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()), 88) != 66) return false;
    std::copy(decoded, decoded + 64, out.begin());
    return true;
}

// Ed25519 signs the raw message, so no digest is named and verification is done in one call.
bool verifySignature(const TPublicKey& key, std::string_view message, const std::array<unsigned char, 64>& sig) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// "key: value" lines after the header; nothing when a line is not one.
bool parseFields(std::string_view body, std::map<std::string, std::string, std::less<>>& fields) {
    while (!body.empty()) {
        size_t end = body.find('\n');
        // A last line without a closing newline makes the whole statement unreadable.
        if (end == std::string_view::npos) return false;
        std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) return false;
        // emplace keeps the first value of a repeated key, so "file: a\nfile: b\n" leaves file as
        // a.
        fields.emplace(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
    }
    return true;
}

}  // namespace

std::string ThisArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return "unknown";
#endif
}

std::string PackageFileName(TPackageKind kind, const std::string& version, const std::string& architecture) {
    // Debian names use Debian's spelling of the machine: version 1.2.0 on aarch64 gives a name
    // ending in _1.2.0_arm64.deb. Other machines, such as i686, pass through unchanged.
    if (kind == TPackageKind::Portable) return "Orvelin-" + version + "-linux-" + architecture + ".tar.gz";
    // Debian's own spelling of the machine, as its package tools name files.
    std::string debArch = architecture == "x86_64" ? "amd64" : architecture == "aarch64" ? "arm64" : architecture;
    return "orvelin_" + version + "_" + debArch + ".deb";
}

const TPublicKey& ReleasePublicKey() { return kReleaseKey; }

// Every field line ends in a newline, which is the form VerifyPackage's message takes up to the
// signature line.
std::string PackageStatement(const std::string& packagePath, const std::string& fileName, const std::string& version,
                             const std::string& architecture) {
    TDigest d = digestOf(packagePath);
    if (!d.ok) return {};
    return std::string(kHeader) + "file: " + fileName + "\nversion: " + version + "\narchitecture: " + architecture +
           "\nsize: " + std::to_string(d.size) + "\nsha256: " + d.sha256 + "\n";
}

TPackageVerdict VerifyPackage(const std::string& packagePath, std::string_view statement, const TPackageRules& rules) {
    if (!statement.starts_with(kHeader)) return TPackageVerdict::NoSignature;
    // The first line starting "signature: " ends the message. The message keeps that line's
    // leading newline, so the signed bytes end with "sha256: …\n".
    size_t at = statement.find(std::string("\n") + std::string(kSignatureKey));
    if (at == std::string_view::npos) return TPackageVerdict::NoSignature;
    std::string_view message = statement.substr(0, at + 1);
    std::string_view sigLine = statement.substr(at + 1 + kSignatureKey.size());
    while (!sigLine.empty() && (sigLine.back() == '\n' || sigLine.back() == '\r')) sigLine.remove_suffix(1);
    std::array<unsigned char, 64> sig{};
    if (!decodeSignature(sigLine, sig)) return TPackageVerdict::NoSignature;
    if (!verifySignature(rules.publicKey, message, sig)) return TPackageVerdict::BadSignature;

    // From here on the statement is the release's own word.
    std::map<std::string, std::string, std::less<>> f;
    if (!parseFields(message.substr(kHeader.size()), f)) return TPackageVerdict::NoSignature;
    // operator[] returns an empty string for a missing field, so a statement without a file or
    // version line does not match any non-empty expected value.
    if (f["file"] != rules.fileName || f["version"] != rules.version) return TPackageVerdict::WrongPackage;
    if (f["architecture"] != rules.architecture) return TPackageVerdict::OtherArchitecture;
    if (CompareVersions(rules.runningVersion, f["version"]) < 0) return TPackageVerdict::Downgrade;
    TDigest d = digestOf(packagePath);
    // A file that cannot be read is reported as Truncated.
    if (!d.ok) return TPackageVerdict::Truncated;
    // Sizes are compared as text, so a signed "01024" does not match a 1024-byte file. atoll then
    // turns it into a number, and a non-number gives 0. For example, with a signed size of
    // 1048576, a 1000-byte file gives Truncated and a 2000000-byte file gives Damaged.
    if (std::to_string(d.size) != f["size"]) {
        long long signedSize = std::atoll(f["size"].c_str());
        return d.size < signedSize ? TPackageVerdict::Truncated : TPackageVerdict::Damaged;
    }
    // The comparison is exact text against the lower-case digest, so an upper-case digest in the
    // statement gives Damaged.
    if (d.sha256 != f["sha256"]) return TPackageVerdict::Damaged;
    return TPackageVerdict::Accepted;
}

}  // namespace update
