// A release made by the test: a signing key of its own, portable archives
// built from a small program tree, signed statements, and an HTTPS update
// site on 127.0.0.1 that serves them (or misbehaves on request).
#pragma once

#include <openssl/evp.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/files.h"
#include "support/httpsserver.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "update/package.h"
#include "update/updater.h"

namespace testenv {

class ReleaseKey {
public:
    ReleaseKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
        size_t len = publicKey.size();
        EVP_PKEY_get_raw_public_key(key_, publicKey.data(), &len);
    }
    ~ReleaseKey() { EVP_PKEY_free(key_); }
    ReleaseKey(const ReleaseKey&) = delete;
    ReleaseKey& operator=(const ReleaseKey&) = delete;

    update::TPublicKey publicKey{};

    // The statement with its signature line.
    std::string sign(const std::string& statement) const {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(statement.data()), statement.size());
        EVP_MD_CTX_free(ctx);
        unsigned char b64[89];
        EVP_EncodeBlock(b64, sig, 64);
        return statement + "signature: " + reinterpret_cast<char*>(b64) + "\n";
    }

private:
    EVP_PKEY* key_ = nullptr;
};

// A gzip tar of a program tree for `version`: its top folder holds the
// program at `exeRelative` (a script that prints the version), a language
// file, and portable.ini beside the program. Returns the archive's path.
inline std::string makePortableArchive(const TempDir& dir, const std::string& version,
                                       const std::string& exeRelative = "orvelin") {
    const std::string name = update::PackageFileName(update::TPackageKind::Portable, version);
    const std::string top = "Orvelin-" + version + "-linux-x86_64";
    const std::string tree = "tree-" + version + "/";
    std::string exeDir =
        exeRelative.find('/') == std::string::npos ? std::string() : exeRelative.substr(0, exeRelative.rfind('/') + 1);
    dir.file(tree + top + "/" + exeRelative, "#!/bin/sh\necho " + version + "\n");
    dir.file(tree + top + "/" + exeDir + "portable.ini");
    dir.file(tree + top + "/" + exeDir + "Language/English.ini", "[Form10]\n");
    run("chmod +x " + shellQuote(dir.at(tree + top + "/" + exeRelative)) + " && tar -czf " + shellQuote(dir.at(name)) +
        " -C " + shellQuote(dir.at(tree)) + " " + shellQuote(top));
    return dir.at(name);
}

// The update site: files by path, 404 for the rest; a path may have its own
// behaviour instead (cut short, held, ...).
class UpdateSite {
    // Before the server, which uses them until it has stopped.
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::function<void(HttpsServer::Connection&)>> custom_;

public:
    using Custom = std::function<void(HttpsServer::Connection&)>;

    void put(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        files_[path] = body;
    }
    void on(const std::string& path, Custom custom) {
        std::lock_guard lock(mutex_);
        custom_[path] = std::move(custom);
    }
    // Publishes a package file under the site's update folder with its signed statement.
    void publish(const std::string& packagePath, const std::string& version, const ReleaseKey& key,
                 const std::string& architecture = "x86_64") {
        std::string name = packagePath.substr(packagePath.rfind('/') + 1);
        put(folder() + name, readFile(packagePath));
        put(folder() + name + ".sig", key.sign(update::PackageStatement(packagePath, name, version, architecture)));
    }
    std::string folder() const { return "/download/Orvelin/"; }
    std::string base() const { return server.url("/download/"); }
    bool ready() const { return server.ready(); }

    HttpsServer server{[this](HttpsServer::Connection& c, const std::string& request) {
        size_t start = request.find(' '), end = request.find(' ', start + 1);
        std::string path = request.substr(start + 1, end - start - 1);
        Custom custom;
        std::string reply = HttpsServer::reply(404, "not here");
        {
            std::lock_guard lock(mutex_);
            if (auto it = custom_.find(path); it != custom_.end()) custom = it->second;
            if (auto f = files_.find(path); !custom && f != files_.end()) reply = HttpsServer::reply(200, f->second);
        }
        if (custom) custom(c);
        else c.send(reply);
    }};
};

// A server address where nothing listens.
inline std::string deadServer() { return "https://127.0.0.1:1/download/"; }

}  // namespace testenv
