#include "ui/net/HttpExchange.h"

#include <gtest/gtest.h>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>

#include "LoopbackServer.h"
#include "directory/Answers.h"
#include "directory/DirectorySettings.h"
#include "persistence/Config.h"
#include "platform/Version.h"
#include "support/TemporaryFolder.h"

namespace {

constexpr char Action[] = "\"http://api.radioreference.com/soap2#getTrsBySysid\"";
constexpr int32_t ShortTimeOut = 300;
// A name no resolver knows: only a proxy can carry a call there.
constexpr char MadeUpEndpoint[] = "http://directory.zembrant.invalid/soap2/index.php";

HTTPREPLY Reply(int status, const std::string& body,
                std::vector<std::pair<QByteArray, QByteArray>> headers = {{"Content-Type", "text/xml; charset=utf-8"}},
                HTTPREPLY::Kind action = HTTPREPLY::Kind::Answer)
{
    return {action, status, std::move(headers), QByteArray::fromStdString(body)};
}

TRANSPORTSETTINGS Plain(const std::string& endpoint)
{
    TRANSPORTSETTINGS s;
    s.Endpoint = endpoint;
    s.UserAgent = "Zembrant/0.1.0B1";
    s.TimeOutMs = ShortTimeOut;
    s.ProxyType = 2;
    return s;
}

std::string Local(const LoopbackServer& server, const std::string& scheme = "http", const std::string& host = "127.0.0.1")
{
    return scheme + "://" + host + ":" + std::to_string(server.Port()) + "/soap2/index.php";
}

struct Outcome
{
    bool Ok = false;
    HttpAnswer Answer;
    std::string Error;
};

Outcome Post(const TRANSPORTSETTINGS& settings, const std::string& body = "<call/>")
{
    Outcome o;
    HttpExchange exchange(settings);
    o.Ok = exchange.Post(Action, body, Deadline(exchange.TimeOut()), o.Answer, o.Error);
    return o;
}

}

TEST(HttpExchange, PostsTheCallAsTheServiceExpectsIt)
{
    const std::string answer = Answer("getTrsBySysid", System(3, "Metro", "Springfield"));
    LoopbackServer server([&](const HTTPREQUEST&) { return Reply(200, answer); });
    const Outcome o = Post(Plain(Local(server)), "<call>ö</call>");
    ASSERT_TRUE(o.Ok) << o.Error;
    EXPECT_EQ(o.Answer.Status, 200);
    EXPECT_EQ(o.Answer.Body, answer);
    ASSERT_EQ(server.Requests().size(), 1u);
    const HTTPREQUEST& r = server.Requests()[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/soap2/index.php");
    EXPECT_EQ(r.Header("user-agent"), "Zembrant/0.1.0B1");
    EXPECT_EQ(r.Header("content-type"), "text/xml; charset=utf-8");
    EXPECT_EQ(r.Header("soapaction"), Action);
    EXPECT_EQ(r.Body, "<call>ö</call>");
}

// What comes back decides between an answer for the client to read and a failure of the
// exchange; a redirect is an answer, never followed.
TEST(HttpExchange, AnswersAndFailures)
{
    LoopbackServer elsewhere([](const HTTPREQUEST&) { return Reply(200, "moved here"); });
    const std::string big(5000, 'x');
    const struct
    {
        const char* Name;
        HTTPREPLY Reply;
        bool Ok;
        int Status;
        std::string Text; // the body when Ok, else the start of the error
    } cases[] = {
        {"fault with 500", Reply(500, Fault("Invalid Username or Password")), true, 500,
         Fault("Invalid Username or Password")},
        {"HTML error page", Reply(503, "<html><body>Down</body></html>", {{"Content-Type", "text/html"}}), true, 503,
         "<html><body>Down</body></html>"},
        {"redirect", Reply(302, "", {{"Location", QByteArray::fromStdString(Local(elsewhere))}}), true, 302, ""},
        {"closed at once", Reply(200, "", {}, HTTPREPLY::Kind::CloseAtOnce), false, 0, "Connection closed"},
        {"closed in the body", Reply(200, "<SOAP-ENV:Envelope>", {}, HTTPREPLY::Kind::CloseMidBody), false, 0, ""},
        {"never answers", Reply(200, "", {}, HTTPREPLY::Kind::Silent), false, 0,
         "Timed out after 300 ms waiting for the server's answer"},
        {"too large, measured", Reply(200, big), false, 0, "The answer is larger than 1000 bytes"},
        {"too large, unmeasured", Reply(200, big, {}, HTTPREPLY::Kind::Unmeasured), false, 0,
         "The answer is larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        LoopbackServer server([&](const HTTPREQUEST&) { return c.Reply; });
        TRANSPORTSETTINGS settings = Plain(Local(server));
        settings.MaxAnswerBytes = 1000;
        const Outcome o = Post(settings);
        EXPECT_EQ(o.Ok, c.Ok) << c.Name << ": " << o.Error;
        EXPECT_EQ(o.Answer.Status, c.Status) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(o.Answer.Body, c.Text) << c.Name;
        } else {
            EXPECT_TRUE(o.Error.starts_with(c.Text) && !o.Error.empty()) << c.Name << ": " << o.Error;
        }
    }
    EXPECT_EQ(elsewhere.Connections(), 0);
}

TEST(HttpExchange, ARefusedPortIsAConnectionFailure)
{
    quint16 port = 0;
    {
        LoopbackServer closed([](const HTTPREQUEST&) { return Reply(200, ""); });
        port = closed.Port();
    }
    const Outcome o = Post(Plain("http://127.0.0.1:" + std::to_string(port) + "/soap2/index.php"));
    EXPECT_FALSE(o.Ok);
    EXPECT_TRUE(o.Error.starts_with(ConnectionFailedText)) << o.Error;
}

TEST(HttpExchange, UnusableSettingsFailBeforeAnyConnection)
{
    TRANSPORTSETTINGS manualWithoutAddress = Plain("http://127.0.0.1:9/");
    manualWithoutAddress.ProxyType = 1;
    const struct
    {
        TRANSPORTSETTINGS Settings;
        std::string Error;
    } cases[] = {
        {Plain("ftp://127.0.0.1/soap"), "The address \"ftp://127.0.0.1/soap\" cannot be used"},
        {Plain("http:///soap"), "The address \"http:///soap\" cannot be used"},
        {manualWithoutAddress, "The manual proxy has no address"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Post(c.Settings).Error, c.Error);
}

TEST(HttpExchange, GetsTheVersionListWhateverItsStatus)
{
    LoopbackServer server([](const HTTPREQUEST& r) {
        return r.Target == "/CurrentVersions.txt" ? Reply(200, "zembrant 0.2.0.1 x\n") : Reply(404, "Not here");
    });
    HttpExchange exchange(Plain(""));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    HttpAnswer answer;
    std::string error;
    ASSERT_TRUE(exchange.Get(base + "/CurrentVersions.txt", answer, error)) << error;
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "zembrant 0.2.0.1 x\n");
    EXPECT_EQ(server.Requests()[0].Method, "GET");
    ASSERT_TRUE(exchange.Get(base + "/Other.txt", answer, error)) << error;
    EXPECT_EQ(answer.Status, 404);
    EXPECT_EQ(answer.Body, "Not here");
}

// The window calls from a worker thread that runs no event loop of its own.
TEST(HttpExchange, WorksFromAThreadWithoutEventLoop)
{
    LoopbackServer server([](const HTTPREQUEST&) { return Reply(200, "<ok/>"); });
    Outcome o;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        o = Post(Plain(Local(server)));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(o.Ok) << o.Error;
    EXPECT_EQ(o.Answer.Body, "<ok/>");
}

TEST(HttpExchange, TheProxyOfEachType)
{
    const QByteArray expected = "Basic " + QByteArray("scanner:pa ss").toBase64();
    LoopbackServer proxy([&](const HTTPREQUEST& r) {
        if (r.Header("proxy-authorization") != expected)
            return Reply(407, "", {{"Proxy-Authenticate", "Basic realm=\"test\""}});
        return Reply(200, "via proxy: " + r.Target.toStdString());
    });
    const struct
    {
        const char* Name;
        int32_t Type;
        std::string Password;
        bool Ok;
        std::string Text;
    } cases[] = {
        {"right credentials", 1, "pa ss", true, std::string("via proxy: ") + MadeUpEndpoint},
        {"wrong credentials", 1, "guess", false, "Proxy requires authentication"},
        {"no proxy", 2, "pa ss", false, ConnectionFailedText},
        // The system's settings on this computer: the environment, credentials and all.
        {"system settings", 0, "", true, std::string("via proxy: ") + MadeUpEndpoint},
    };
    const QByteArray systemProxy = "http://scanner:pa%20ss@127.0.0.1:" + QByteArray::number(proxy.Port());
    for (const auto& c : cases) {
        if (c.Type == 0)
            qputenv("http_proxy", systemProxy);
        TRANSPORTSETTINGS settings = Plain(MadeUpEndpoint);
        settings.ProxyType = c.Type;
        settings.ProxyAddress = "127.0.0.1";
        settings.ProxyPort = proxy.Port();
        settings.ProxyUserName = "scanner";
        settings.ProxyPassword = c.Password;
        const int before = proxy.Connections();
        const Outcome o = Post(settings);
        EXPECT_EQ(o.Ok, c.Ok) << c.Name << ": " << o.Error;
        EXPECT_TRUE((c.Ok ? o.Answer.Body : o.Error).starts_with(c.Text)) << c.Name << ": " << o.Error;
        EXPECT_EQ(proxy.Connections() > before, c.Type != 2) << c.Name;
        qunsetenv("http_proxy");
    }
}

// A CA and two server certificates made for the test: one for this computer, one for
// another host.
class HttpExchangeTls : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TemporaryFolder>();
        const std::string d = s_folder->Path();
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        WriteText(d + "local.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        WriteText(d + "other.ext", "subjectAltName=DNS:other.zembrant.invalid\n");
        std::string script = "cd " + d + " && openssl req -x509 -days 2 -subj /CN=Zembrant-Test-CA" + key +
                             " -keyout ca.key -out ca.pem";
        for (const char* name : {"local", "other"})
            script += std::string(" && openssl req -subj /CN=") + name + key + " -keyout " + name + ".key -out " +
                      name + ".csr && openssl x509 -req -days 2 -in " + name + ".csr -CA ca.pem -CAkey ca.key" +
                      " -CAcreateserial -extfile " + name + ".ext -out " + name + ".pem";
        ASSERT_EQ(std::system(("(" + script + ") > " + d + "openssl.log 2>&1").c_str()), 0) << ReadText(d + "openssl.log");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static QSslConfiguration Server(const std::string& name)
    {
        const std::string d = s_folder->Path();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile key(QString::fromStdString(d + name + ".key"));
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        tls.setLocalCertificate(QSslCertificate::fromPath(QString::fromStdString(d + name + ".pem")).value(0));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }

    static std::unique_ptr<TemporaryFolder> s_folder;
};

std::unique_ptr<TemporaryFolder> HttpExchangeTls::s_folder;

TEST_F(HttpExchangeTls, CertificatesAreAlwaysVerified)
{
    const QSslConfiguration local = Server("local");
    const QSslConfiguration other = Server("other");
    WriteText(s_folder->Path() + "empty.pem", "not a certificate\n");
    const struct
    {
        const char* Name;
        const QSslConfiguration* Tls;
        std::string CaFile;
        bool Ok;
    } cases[] = {
        {"untrusted", &local, "", false},
        {"trusted through the CA file", &local, "ca.pem", true},
        {"another host's certificate", &other, "ca.pem", false},
        {"a CA file without a certificate", &local, "empty.pem", false},
    };
    for (const auto& c : cases) {
        LoopbackServer server([](const HTTPREQUEST&) { return Reply(200, "<secure/>"); }, c.Tls);
        TRANSPORTSETTINGS settings = Plain(Local(server, "https"));
        settings.TimeOutMs = 5000;
        settings.CaFile = c.CaFile.empty() ? "" : s_folder->Path() + c.CaFile;
        const Outcome o = Post(settings);
        EXPECT_EQ(o.Ok, c.Ok) << c.Name << ": " << o.Error;
        EXPECT_EQ(server.Requests().size(), c.Ok ? 1u : 0u) << c.Name;
        EXPECT_EQ(o.Answer.Body, c.Ok ? "<secure/>" : "") << c.Name;
    }
}

TEST(DirectoryTransport, FromTheConfiguration)
{
    CONFIG config;
    config.WebTimeOut = 30;
    config.ProxyType = 1;
    config.ProxyAddress = "proxy.example";
    config.ProxyPort = 3128;
    config.ProxyUserName = "u";
    config.ProxyPassword = "p";
    DIRECTORYSETTINGS settings;
    settings.CaFile = "/etc/ca.pem";
    const TRANSPORTSETTINGS t = DirectoryTransport(config, settings);
    EXPECT_EQ(config.WebTimeOut, 45);
    EXPECT_EQ(t.TimeOutMs, 45000);
    EXPECT_EQ(t.Endpoint, "https://api.radioreference.com/soap2/index.php");
    EXPECT_EQ(t.UserAgent, UserAgent("Zembrant", ProgramVersion()));
    EXPECT_EQ(t.ProxyAddress + ":" + std::to_string(t.ProxyPort), "proxy.example:3128");
    EXPECT_EQ(t.ProxyUserName + t.ProxyPassword, "up");
    EXPECT_EQ(t.CaFile, "/etc/ca.pem");

    const TRANSPORTSETTINGS update = UpdateTransport(config, settings, "zembrant/0.1.0B1");
    EXPECT_EQ(update.UserAgent, "zembrant/0.1.0B1");
    EXPECT_EQ(update.Endpoint, "");
    EXPECT_EQ(update.ProxyAddress, t.ProxyAddress);
    EXPECT_EQ(update.CaFile, t.CaFile);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
