/*
 * Covers the update code end to end: version comparison, version-file bodies, the package
 * verdicts, the server query, the download, planted links and the release signing script. Package
 * tests build their own file and statement and check the verdict that VerifyPackage returns. The
 * Servers fixture runs an UpdateSite, and options() makes the client trust that site's
 * certificate. Many tests change the site with put, on or publish before a call, then count the
 * paths the server logged to see which files the client asked for. The last test signs with the
 * real script and checks the result with the program's own verifier.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/httpserver.h"
#include "update/releasefixture.h"
#include "update/version.h"

namespace {

using update::TPackageVerdict;
using V = TPackageVerdict;

// The expected value is 1 when the server's version is newer, -1 when the local one is, and 0 when
// they are equal. For example, "2.9.5" against "2.10.0" compares 9 with 10 and gives 1. "1.0"
// against "x.y" gives -1, because parts that are not numbers count as 0.
TEST(Versions, CompareByNumberedParts) {
    struct Case {
        const char *local, *server;
        int expected;
    } cases[] = {
        {"2.9.5", "2.10.0", 1},  // numbers, not text
        {"2.9.0.0", "2.9", 0},   // missing parts are 0
        {"2.9", "3.0 beta", 1},  // "0 beta" is no number: 0
        {"1.0.1", "1.0", -1},
        {"1.2.3.4", "1.2.3.4", 0},
        {"0.1.0", "0.1.0.1", 1},
        {"1.0", "x.y", -1},
        {"1.0", "99999999999999999999999.0", 1},  // too big to hold, still bigger
    };
    // Streaming c.server shows which case failed.
    for (const Case& c : cases) EXPECT_EQ(update::CompareVersions(c.local, c.server), c.expected) << c.server;
}

TEST(Versions, BodyTrimmedAndBlankMeansNone) {
    // Surrounding spaces, tabs and CR/LF are trimmed from the body. A body with only blanks and
    // control characters yields no version at all.
    EXPECT_EQ(update::VersionFromBody(" \t1.2.0\r\n").value_or("-"), "1.2.0");
    EXPECT_FALSE(update::VersionFromBody(" \r\n\t\x01 ").has_value());
    EXPECT_TRUE(update::IsPlainVersion("10.2.0"));
    // IsPlainVersion refuses empty parts, spaces and anything that looks like a path.
    for (const char* bad : {"", "1..2", "1.2 beta", "../1", "1.2/"}) EXPECT_FALSE(update::IsPlainVersion(bad)) << bad;
}

// One package, its statement, and every way of getting them wrong.
TEST(Package, OnlyTheSignedWholePackageForUsPasses) {
    testenv::TempDir dir;
    testenv::ReleaseKey key, otherKey;
    const std::string name = update::PackageFileName(update::TPackageKind::Portable, "1.3.0");
    // The package is 4096 bytes of 'p', so a good statement says "size: 4096". The later edit and
    // the damage cases both rely on that size.
    const std::string file = dir.file(name, std::string(4096, 'p'));
    // The statement always describes the real file's bytes, but its version, architecture and file
    // name can be set to other values.
    auto statement = [&](const std::string& version, const std::string& arch, const std::string& fileName) {
        return update::PackageStatement(file, fileName, version, arch);
    };
    const std::string good = statement("1.3.0", "x86_64", name);
    update::TPackageRules rules;
    rules.publicKey = key.publicKey;
    rules.fileName = name;
    rules.version = "1.3.0";
    // Running 1.2.0 against an offered 1.3.0 keeps the downgrade check out of the first cases.
    rules.runningVersion = "1.2.0";
    rules.architecture = "x86_64";

    EXPECT_EQ(update::VerifyPackage(file, key.sign(good), rules), V::Accepted);
    // An empty text, or a statement with no signature line, both give NoSignature.
    EXPECT_EQ(update::VerifyPackage(file, "", rules), V::NoSignature);
    EXPECT_EQ(update::VerifyPackage(file, good, rules), V::NoSignature);
    // A signature line whose value is no usable signature also counts as none, not as bad.
    EXPECT_EQ(update::VerifyPackage(file, good + "signature: AAAA\n", rules), V::NoSignature);
    // Here the statement is well formed, so a signature by the wrong key is BadSignature.
    EXPECT_EQ(update::VerifyPackage(file, otherKey.sign(good), rules), V::BadSignature);
    // A signed statement edited afterwards: its size grows to fit a longer file.
    std::string edited = key.sign(good);
    // The 10 characters replaced are exactly "size: 4096", so the signed text changes after
    // signing.
    edited.replace(edited.find("size: 4096"), 10, "size: 4097");
    EXPECT_EQ(update::VerifyPackage(file, edited, rules), V::BadSignature);
    // Signed, but for another file, version or machine.
    EXPECT_EQ(update::VerifyPackage(file, key.sign(statement("1.3.0", "x86_64", "other.tar.gz")), rules),
              V::WrongPackage);
    EXPECT_EQ(update::VerifyPackage(file, key.sign(statement("1.3.1", "x86_64", name)), rules), V::WrongPackage);
    // A different machine gets its own verdict, separate from WrongPackage.
    EXPECT_EQ(update::VerifyPackage(file, key.sign(statement("1.3.0", "aarch64", name)), rules), V::OtherArchitecture);
    // Older than what runs: refused even though it is genuine; the same version passes.
    rules.runningVersion = "1.4";
    // Running 1.4 is newer than the offered 1.3.0, so the package is refused as a downgrade.
    EXPECT_EQ(update::VerifyPackage(file, key.sign(good), rules), V::Downgrade);
    rules.runningVersion = "1.3.0.0";
    EXPECT_EQ(update::VerifyPackage(file, key.sign(good), rules), V::Accepted);

    // The statement is signed once, while the file still has 4096 'p' bytes, then reused against
    // changed files.
    const std::string signedGood = key.sign(good);
    testenv::writeFile(file, std::string(2000, 'p'));
    // A 2000-byte file is shorter than the signed size, so the verdict is Truncated.
    EXPECT_EQ(update::VerifyPackage(file, signedGood, rules), V::Truncated);
    testenv::writeFile(file, std::string(4095, 'p') + "q");
    // The size is right but the last byte differs, so the verdict is Damaged.
    EXPECT_EQ(update::VerifyPackage(file, signedGood, rules), V::Damaged);
    // A missing file is judged as truncated.
    EXPECT_EQ(update::VerifyPackage(dir.at("missing"), signedGood, rules), V::Truncated);
}

TEST(Package, BuiltInKeyRefusesATestSignature) {
    testenv::TempDir dir;
    testenv::ReleaseKey key;
    const std::string name = update::PackageFileName(update::TPackageKind::Debian, "9.0");
    EXPECT_EQ(name, "orvelin_9.0_amd64.deb");
    const std::string file = dir.file(name, "deb");
    // Default rules hold the built-in release key. A statement signed by the test key therefore
    // fails even though every other field matches.
    update::TPackageRules rules;  // the release key
    rules.fileName = name;
    rules.version = "9.0";
    rules.runningVersion = "1.0";
    rules.architecture = "x86_64";
    EXPECT_EQ(update::VerifyPackage(file, key.sign(update::PackageStatement(file, name, "9.0", "x86_64")), rules),
              V::BadSignature);
}

class Servers : public ::testing::Test {
protected:
    // ready() is false when no certificate could be made, and the ASSERT stops each fixture test
    // then.
    void SetUp() override { ASSERT_TRUE(site.ready()) << "no certificate could be made"; }
    update::THttpOptions options() const {
        update::THttpOptions o;
        // This trusts only this site's own certificate.
        o.caFile = site.server.certificate();
        return o;
    }
    testenv::UpdateSite site;
};

TEST_F(Servers, FirstThatAnswersWithAVersionWins) {
    site.put(site.folder() + "version.txt", " 1.4.0\r\n");
    // Nothing listens at deadServer, so the query moves on to the site and takes its answer.
    update::TServerAnswer a = update::QueryServers({testenv::deadServer(), site.base()}, options());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.version, "1.4.0");
    // The folder is the server base plus "Orvelin/", the same as site.folder().
    EXPECT_EQ(a.folder, site.base() + "Orvelin/");

    // A blank version file, then a missing one: neither is an answer.
    testenv::UpdateSite blank, missing;
    blank.put(blank.folder() + "version.txt", " \r\n");
    update::THttpOptions o = options();
    // Each site has its own certificate; trust both through one file.
    testenv::TempDir dir;
    // The three PEM certificates are joined into one CA file.
    o.caFile = dir.file("ca.pem", testenv::readFile(blank.server.certificate()) +
                                      testenv::readFile(missing.server.certificate()) +
                                      testenv::readFile(site.server.certificate()));
    a = update::QueryServers({blank.base(), missing.base(), site.base()}, o);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.version, "1.4.0");
    // A blank or missing version file is asked for once, and then the next server is tried.
    EXPECT_EQ(blank.server.paths(), std::vector<std::string>{"/download/Orvelin/version.txt"});
    EXPECT_EQ(missing.server.paths(), std::vector<std::string>{"/download/Orvelin/version.txt"});
    EXPECT_FALSE(update::QueryServers({blank.base(), missing.base()}, o).ok);
}

TEST_F(Servers, UntrustedCertificateOrPlainHttpIsNoAnswer) {
    site.put(site.folder() + "version.txt", "1.4.0");
    // With no CA file, only the system's authorities are trusted.
    update::THttpOptions untrusted;  // the system's authorities know no test certificate
    EXPECT_FALSE(update::QueryServers({site.base()}, untrusted).ok);
    testenv::LoopbackServer plain([](int fd, const std::string&) {
        testenv::LoopbackServer::send(fd, testenv::HttpsServer::reply(200, "1.4.0"));
    });
    EXPECT_FALSE(update::QueryServers({plain.url("/download/")}, options()).ok);
    // No request line reached the plain server, so nothing was sent to it as HTTP.
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(Servers, DownloadNamesOnlyAVerifiedPackage) {
    testenv::TempDir release, target;
    testenv::ReleaseKey key, otherKey;
    const std::string archive = testenv::makePortableArchive(release, "1.4.0");
    const std::string name = update::PackageFileName(update::TPackageKind::Portable, "1.4.0");
    // publish serves both the archive and its .sig under the site's folder.
    site.publish(archive, "1.4.0", key);

    update::TDownloadRequest request;
    request.folder = site.base() + "Orvelin/";
    request.version = "1.4.0";
    request.targetDir = target.path;
    request.rules.publicKey = key.publicKey;
    request.rules.runningVersion = "1.3.0";
    request.rules.architecture = "x86_64";
    request.http = options();
    int64_t lastDone = -1, lastTotal = 0;
    auto progress = [&](int64_t done, int64_t total) {
        lastDone = done;
        lastTotal = total;
    };
    update::TDownloadResult r = update::DownloadPackage(request, progress);
    ASSERT_EQ(r.outcome, update::TDownloadResult::TOutcome::Done) << r.error;
    EXPECT_EQ(r.path, target.path + name);
    EXPECT_EQ(testenv::readFile(r.path), testenv::readFile(archive));
    // The last progress report has done equal to total.
    EXPECT_EQ(lastDone, lastTotal);
    // After a good download, only the package is left in the target; no partial file remains.
    EXPECT_EQ(target.entries(), std::vector<std::string>{name});
    ::unlink(r.path.c_str());

    // Each spoil changes the site before a download, and the cases run in order, each keeping what
    // the earlier ones changed. packageAsked says whether the package was requested after its
    // signature.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        TPackageVerdict verdict;
        bool packageAsked;
    } cases[] = {
        {"signed by another key", [&] { site.publish(archive, "1.4.0", otherKey); }, V::BadSignature, true},
        {"no signature", [&] { site.put(site.folder() + name + ".sig", ""); }, V::NoSignature, true},
        {"signature missing on the server",
         [&] { site.on(site.folder() + name + ".sig", [](auto& c) { c.send(testenv::HttpsServer::reply(404, "")); }); },
         V::NoSignature, false},
        {"cut half-way",
         [&] {
             // Storing an empty handler makes that path fall back to the published files.
             site.on(site.folder() + name + ".sig", nullptr);
             site.publish(archive, "1.4.0", key);
             std::string whole = testenv::readFile(archive);
             site.on(site.folder() + name, [whole](testenv::HttpsServer::Connection& c) {
                 std::string reply = testenv::HttpsServer::reply(200, whole);
                 // This sends the headers and the first half of the body, leaving out the last
                 // half. For a 1000-byte archive, 500 body bytes never arrive.
                 c.send(reply.substr(0, reply.size() - whole.size() / 2));
             });
         },
         V::Truncated, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        size_t before = site.server.paths().size();
        r = update::DownloadPackage(request, progress);
        EXPECT_EQ(r.outcome, update::TDownloadResult::TOutcome::Refused) << r.error;
        EXPECT_EQ(r.verdict, c.verdict);
        // A refused download leaves nothing in the target folder.
        EXPECT_TRUE(target.entries().empty());
        std::vector<std::string> asked = site.server.paths();
        // Two new paths means the .sig and the package were both fetched. One means only the .sig
        // was fetched.
        EXPECT_EQ(asked.size() - before, c.packageAsked ? 2u : 1u);
    }
}

// Someone who may write where the package lands (a shared temporary folder)
// plants links at the names the download uses: nothing is written through them.
TEST_F(Servers, PlantedLinksAreNeverWrittenThrough) {
    testenv::TempDir release, target, elsewhere;
    testenv::ReleaseKey key;
    const std::string archive = testenv::makePortableArchive(release, "1.4.0");
    const std::string name = update::PackageFileName(update::TPackageKind::Portable, "1.4.0");
    site.publish(archive, "1.4.0", key);
    const std::string victim = elsewhere.file("victim", "theirs");
    ASSERT_EQ(::symlink(victim.c_str(), target.at(name + ".part").c_str()), 0);
    // Both the partial name and the final name point at the victim file.
    ASSERT_EQ(::symlink(victim.c_str(), target.at(name).c_str()), 0);

    update::TDownloadRequest request;
    request.folder = site.base() + "Orvelin/";
    request.version = "1.4.0";
    request.targetDir = target.path;
    request.rules.publicKey = key.publicKey;
    request.rules.runningVersion = "1.3.0";
    request.rules.architecture = "x86_64";
    request.http = options();
    update::TDownloadResult r = update::DownloadPackage(request, nullptr);
    ASSERT_EQ(r.outcome, update::TDownloadResult::TOutcome::Done) << r.error;
    EXPECT_EQ(testenv::readFile(victim), "theirs");
    // The package took its name's place itself; the other link is left alone.
    struct stat st {};
    // lstat does not follow links. A regular file here proves the link at the final name was
    // replaced, not written through.
    ASSERT_EQ(::lstat(r.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testenv::readFile(r.path), testenv::readFile(archive));
    // The .part link stays where it was planted.
    EXPECT_EQ(target.entries(), (std::vector<std::string>{name, name + ".part"}));

    // Asked to write where a link already stands, the transfer refuses before it asks.
    const size_t asked = site.server.paths().size();
    update::THttpResult got =
        update::HttpDownload(site.base() + "Orvelin/" + name, options(), target.at(name + ".part"), nullptr);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(testenv::readFile(victim), "theirs");
    // An unchanged path count shows the refusal came before any request.
    EXPECT_EQ(site.server.paths().size(), asked);
}

}  // namespace

namespace {

// The release script and the program agree on what a signature is.
TEST(SignReleaseScript, ItsSignatureIsWhatTheProgramAccepts) {
    testenv::TempDir dir;
    const std::string script = std::string(ORVELIN_SOURCE_DIR) + "/scripts/sign-release.sh";
    // --new-key writes key.pem and prints the public key as "0x" byte pairs.
    testenv::Output made = testenv::run("bash " + script + " --new-key " + testenv::shellQuote(dir.at("key.pem")));
    ASSERT_EQ(made.status, 0) << made.err;
    update::TPublicKey publicKey{};
    size_t at = made.out.find("0x"), n = 0;
    // Each "0x" adds the two hex digits after it as one byte, until the key is full.
    for (; at != std::string::npos && n < publicKey.size(); at = made.out.find("0x", at + 2))
        publicKey[n++] = static_cast<uint8_t>(std::stoi(made.out.substr(at + 2, 2), nullptr, 16));
    // This fails if the output held fewer bytes than a key.
    ASSERT_EQ(n, publicKey.size()) << made.out;

    const std::string package = testenv::makePortableArchive(dir, "2.0.0");
    testenv::Output signedIt = testenv::run("bash " + script + " " + testenv::shellQuote(dir.at("key.pem")) + " " +
                                            testenv::shellQuote(package) + " 2.0.0");
    ASSERT_EQ(signedIt.status, 0) << signedIt.err;
    update::TPackageRules rules;
    rules.publicKey = publicKey;
    // This name is the archive's top folder plus ".tar.gz", as built by makePortableArchive.
    rules.fileName = "Orvelin-2.0.0-linux-x86_64.tar.gz";
    rules.version = "2.0.0";
    rules.runningVersion = "1.0";
    rules.architecture = "x86_64";
    EXPECT_EQ(update::VerifyPackage(package, testenv::readFile(package + ".sig"), rules), V::Accepted);
    // Rules with the built-in key refuse a signature made by the script's new key.
    EXPECT_EQ(update::VerifyPackage(package, testenv::readFile(package + ".sig"), update::TPackageRules{}),
              V::BadSignature);  // the built-in key did not sign it
    // Signed for another version than its name says, it would never be fetched.
    testenv::Output misnamed = testenv::run("bash " + script + " " + testenv::shellQuote(dir.at("key.pem")) + " " +
                                            testenv::shellQuote(package) + " 2.0.1");
    EXPECT_NE(misnamed.status, 0);
    // When the version does not match the file name, the script fails and names the file it would
    // expect.
    EXPECT_NE(misnamed.err.find("Orvelin-2.0.1-linux-x86_64.tar.gz"), std::string::npos) << misnamed.err;
}

}  // namespace
