// What a release is made of on the server, and the checks a downloaded
// package passes before anything uses it.
//
// Beside every package lies "<package>.sig", a signed statement about it:
//
//   Orvelin signed package 1
//   file: Orvelin-1.2.0-linux-x86_64.tar.gz
//   version: 1.2.0
//   architecture: x86_64
//   size: 1048576
//   sha256: <64 hexadecimal digits>
//   signature: <base64 of the Ed25519 signature over every line above>
//
// The signature binds the file's name, version, architecture, length and
// digest together, so a package can be neither swapped, cut short, nor
// passed off as another version or for another machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace update {

enum class TPackageKind { Portable, Debian };

// This build's machine ("x86_64", "aarch64"), as package names spell it.
std::string ThisArchitecture();
// The file names of a release on the server.
std::string PackageFileName(TPackageKind kind, const std::string& version,
                            const std::string& architecture = ThisArchitecture());
inline std::string SignatureFileName(const std::string& package) { return package + ".sig"; }

using TPublicKey = std::array<uint8_t, 32>;
// The raw Ed25519 key releases are signed with.
const TPublicKey& ReleasePublicKey();

enum class TPackageVerdict {
    Accepted,
    NoSignature,        // no statement, or not one we can read
    BadSignature,       // the statement was not signed by the release key
    WrongPackage,       // the statement speaks of another file or version
    OtherArchitecture,  // a package for another machine
    Downgrade,          // older than the running program
    Truncated,          // shorter than the signed length
    Damaged,            // another length or digest than signed
    NotAVersion,        // (the download's) the server's version is not numbers and dots
};

struct TPackageRules {
    TPublicKey publicKey = ReleasePublicKey();
    std::string fileName;        // the name it was downloaded as
    std::string version;         // the version the server announced
    std::string runningVersion;  // ours: anything older is refused
    std::string architecture = ThisArchitecture();
};

// Checks the package file against its statement. Reads the file; changes nothing.
TPackageVerdict VerifyPackage(const std::string& packagePath, std::string_view statement, const TPackageRules& rules);

// For the signing tool and the tests: the statement of a package file
// without its signature line (the bytes that get signed); empty when the
// file cannot be read.
std::string PackageStatement(const std::string& packagePath, const std::string& fileName, const std::string& version,
                             const std::string& architecture);

}  // namespace update
