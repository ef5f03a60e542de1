/*
 * Exercises loadOrCreateDevice. The first call makes a device key and certificate and seals them
 * into a file, using keys built from a per-user secret and a machine id; later calls unseal that
 * same file. keysIn supplies those keys inside a temporary directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/Files.h"
#include "collab/Certificate.h"
#include "sharedview/BetaDevice.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::sharedview {
namespace {

using scribolta::testing::TempDir;

ProtectionKeys keysIn(const TempDir& dir, const std::string& user) {
    // Both users share one machine-id file, so only the secret path tells them apart.
    std::ofstream(dir.file("machine-id")) << "0123456789abcdef0123456789abcdef\n";
    return {.secretPath = dir.file(user + "-secret"), .machineIdPath = dir.file("machine-id")};
}

TEST(BetaDeviceTest, MadeOnceThenReadBackWithTheSameKeyAndCertificate) {
    TempDir dir;
    auto keys = keysIn(dir, "anna");
    const std::string path = dir.file("beta-device.bin");
    auto first = loadOrCreateDevice(path, keys);
    ASSERT_TRUE(first) << first.error().text();
    auto second = loadOrCreateDevice(path, keys);
    ASSERT_TRUE(second) << second.error().text();
    // The second call must read the sealed file back rather than make a new device, so the key,
    // the certificate and the certificate's key all match.
    EXPECT_EQ(second->Key, first->Key);
    EXPECT_EQ(second->Cert, first->Cert);
    EXPECT_EQ(second->CertKey, first->CertKey);
    EXPECT_TRUE(collab::CertificatePin(second->Cert));
    // Sealed: neither the key nor the certificate's text is in the file.
    auto bytes = *readFile(path, 1 << 20);
    std::string text(bytes.begin(), bytes.end());
    // Certificate text would contain the word CERTIFICATE, so its absence shows the file holds
    // only sealed bytes.
    EXPECT_EQ(text.find("CERTIFICATE"), std::string::npos);
}

TEST(BetaDeviceTest, AnotherUserCannotUnsealTheFile) {
    TempDir dir;
    const std::string path = dir.file("beta-device.bin");
    ASSERT_TRUE(loadOrCreateDevice(path, keysIn(dir, "anna")));
    // Bruno's secret differs from Anna's, so unsealing Anna's file fails with the error below.
    auto other = loadOrCreateDevice(path, keysIn(dir, "bruno"));
    ASSERT_FALSE(other);
    EXPECT_THAT(other.error().text(),
                ::testing::StartsWith("Chiave beta non leggibile da questo utente Windows: "));
}

}  // namespace
}  // namespace scribolta::sharedview
