// Our signatures and certificates checked by other implementations: Node's
// crypto module for Ed25519 over the canonical join text, and the openssl
// command line for the certificate and its pin. The programs run as child
// processes with fixed arguments and fixed file names in a fresh folder.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/Hex.h"
#include "base/JsonMapping.h"
#include "collab/Certificate.h"
#include "collab/Fixtures.h"
#include "collab/Identity.h"
#include "collab/Process.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::TempDir;
using testing::makeIdentity;
using testing::runProcess;

// An independent writer of the canonical text: JSON.stringify, then the
// escapes that it does not make itself.
constexpr const char* nodeScript = R"JS(
const crypto = require('crypto');
const fs = require('fs');
const [mode, dir] = process.argv.slice(2);
const esc = (s) => JSON.stringify(s).replace(/[<>&\u2028\u2029]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
const canonical = (r) => '{"name":' + esc(r.name) + ',"email":' + esc(r.email) + ',"public":' +
    esc(r.public) + ',"nonce":' + esc(r.nonce) + ',"at":' + r.at + ',"signature":""}';
if (mode === 'verify') {
  const r = JSON.parse(fs.readFileSync(dir + '/request.json', 'utf8'));
  const spki = Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), Buffer.from(r.public, 'base64url')]);
  const key = crypto.createPublicKey({key: spki, format: 'der', type: 'spki'});
  const ok = crypto.verify(null, Buffer.from(canonical(r), 'utf8'), key, Buffer.from(r.signature, 'base64url'));
  process.stdout.write(ok ? 'ok' : 'bad');
} else if (mode === 'sign') {
  const input = JSON.parse(fs.readFileSync(dir + '/input.json', 'utf8'));
  const {publicKey, privateKey} = crypto.generateKeyPairSync('ed25519');
  const raw = publicKey.export({format: 'der', type: 'spki'}).subarray(12);
  const r = {name: input.name, email: input.email, public: raw.toString('base64url'),
             nonce: input.nonce, at: input.at, signature: ''};
  r.signature = crypto.sign(null, Buffer.from(canonical(r), 'utf8'), privateKey).toString('base64url');
  fs.writeFileSync(dir + '/request.json', JSON.stringify(r));
  process.stdout.write(raw.toString('hex'));
}
)JS";

// Opens in binary mode, so the bytes reach disk unchanged, with no newline translation.
void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the whole file in binary mode through its stream buffer and returns the bytes as they are.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A name that needs every escape a signer can meet in a valid name.
const std::string trickyName = "Zoë <Ops> & \"Co\" \\ \u2028 x";

TEST(InteropTest, NodeVerifiesOurJoinSignature) {
    TempDir dir;
    writeFile(dir.file("interop.js"), nodeScript);
    // The name and the e-mail hold non-ASCII characters, so both implementations must agree on the
    // UTF-8 bytes and on the escapes.
    Identity id = makeIdentity(trickyName, "zoë@example.com");
    JoinRequest request = id.JoinRequest().value();
    writeFile(dir.file("request.json"), json::encode(request).value());
    // The script reads request.json from the folder, rebuilds the canonical text, verifies it with
    // the key carried in the request and prints ok or bad.
    auto run = runProcess({"node", dir.file("interop.js"), "verify", dir.path()});
    // A status of 0 only shows that node ran; the verdict comes from its output.
    ASSERT_EQ(run.status, 0) << "node did not run";
    EXPECT_EQ(run.out, "ok");

    // The check is not vacuous: a changed field fails there too.
    request.At += 1;
    // The request is encoded again after the change, so the stale signature no longer matches the
    // new text.
    writeFile(dir.file("request.json"), json::encode(request).value());
    EXPECT_EQ(runProcess({"node", dir.file("interop.js"), "verify", dir.path()}).out, "bad");
}

// Here node makes its own key pair, signs the inputs and prints the raw public key in hex. The
// request node wrote must pass VerifyJoin and yield the same key.
TEST(InteropTest, RequestSignedByNodePassesVerifyJoin) {
    TempDir dir;
    writeFile(dir.file("interop.js"), nodeScript);
    struct Input {
        std::string name, email, nonce;
        std::int64_t at;
        // Maps each member to its JSON name so that json::encode can write input.json.
        static constexpr auto jsonFields() {
            return std::tuple{json::field("name", &Input::name),
                              json::field("email", &Input::email),
                              json::field("nonce", &Input::nonce), json::field("at", &Input::at)};
        }
    };
    // The time is the current one, so the request falls inside the freshness window when it is
    // checked a moment later.
    Input input{trickyName, "zoë@example.com", RandomID(), systemClock().unixSeconds()};
    writeFile(dir.file("input.json"), json::encode(input).value());
    auto run = runProcess({"node", dir.file("interop.js"), "sign", dir.path()});
    ASSERT_EQ(run.status, 0) << "node did not run";

    // refuseUnknown makes decoding fail if node writes any member that JoinRequest does not have.
    auto request =
        json::decode<JoinRequest>(readFile(dir.file("request.json")), {.refuseUnknown = true})
            .value();
    EXPECT_EQ(request.Name, trickyName);
    auto publicKey = VerifyJoin(request);
    ASSERT_TRUE(publicKey.has_value()) << publicKey.error().text();
    // The key VerifyJoin returns, in hex, must equal the one node printed.
    EXPECT_EQ(hexEncode(*publicKey), run.out);

    // Changing a signed field afterwards must fail, so the success above is not vacuous.
    request.Name += "!";
    EXPECT_FALSE(VerifyJoin(request).has_value());
}

TEST(InteropTest, OpensslReadsOurCertificate) {
    TempDir dir;
    auto pem = NewCertificate(GenerateKey().value()).value();
    writeFile(dir.file("cert.pem"), pem.Certificate);
    writeFile(dir.file("key.pem"), pem.Key);

    auto text = runProcess({"openssl", "x509", "-noout", "-text", "-in", dir.file("cert.pem")});
    ASSERT_EQ(text.status, 0) << "openssl refused the certificate";
    // Each item is a fragment of openssl's text dump: version, issuer, subject, key type, DNS
    // name, CA flag, extended key usage and key usage.
    for (const char* item :
         {"Version: 3", "Issuer: CN = Scribolta Beta LAN", "Subject: CN = Scribolta Beta LAN",
          "ED25519", "DNS:scribolta.local", "CA:TRUE", "TLS Web Server Authentication",
          "Digital Signature, Certificate Sign"}) {
        EXPECT_NE(text.out.find(item), std::string::npos) << item << "\n" << text.out;
    }

    // The certificate is self-signed, so it serves as its own CA file; the sslserver purpose also
    // checks its key usages.
    auto verify = runProcess({"openssl", "verify", "-CAfile", dir.file("cert.pem"), "-purpose",
                              "sslserver", dir.file("cert.pem")});
    EXPECT_EQ(verify.status, 0) << verify.out;

    auto key = runProcess({"openssl", "pkey", "-in", dir.file("key.pem"), "-noout", "-text"});
    EXPECT_EQ(key.status, 0);
    EXPECT_NE(key.out.find("ED25519 Private-Key"), std::string::npos) << key.out;
}

// The pin must equal the SHA-256 of the DER-encoded public key that openssl extracts from the
// certificate.
TEST(InteropTest, PinEqualsTheOpensslDigestOfThePublicKey) {
    TempDir dir;
    auto pem = NewCertificate(GenerateKey().value()).value();
    writeFile(dir.file("cert.pem"), pem.Certificate);
    ASSERT_EQ(runProcess({"openssl", "x509", "-pubkey", "-noout", "-in", dir.file("cert.pem"),
                          "-out", dir.file("pub.pem")})
                  .status,
              0);
    ASSERT_EQ(runProcess({"openssl", "pkey", "-pubin", "-in", dir.file("pub.pem"), "-outform",
                          "DER", "-out", dir.file("pub.der")})
                  .status,
              0);
    auto sum = runProcess({"sha256sum", dir.file("pub.der")});
    ASSERT_EQ(sum.status, 0);
    // sha256sum prints 64 hex digits before the file name, so the first 64 characters are the
    // digest.
    EXPECT_EQ(CertificatePin(pem.Certificate).value(), sum.out.substr(0, 64));
}

}  // namespace
}  // namespace scribolta::collab
