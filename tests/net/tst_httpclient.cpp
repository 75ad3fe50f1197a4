#include "net/HttpClient.h"
#include "platform/Clock.h"
#include "platform/EventLog.h"
#include "support/ScriptedHttpServer.h"
#include "support/StopLater.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using updater::HttpClient;
using updater::HttpError;
using updater::StopFlag;
using updater::test::bytesOf;
using updater::test::ScriptedHttpServer;
using updater::test::StopLater;
using Ending = ScriptedHttpServer::Ending;
using Kind = HttpClient::Failure::Kind;

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Kind)

namespace {

const std::string ExpectedHeaders =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";

std::string expectedRequest(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ExpectedHeaders;
}

// Records the work events of a client as "begin:N", "work:N" and "end".
struct EventLog
{
    QStringList events;

    void attachTo(HttpClient& client)
    {
        client.setWorkEvents({[this](int64_t announced) { events << QString("begin:%1").arg(announced); },
                              [this](int64_t total) { events << QString("work:%1").arg(total); },
                              [this] { events << "end"; }});
    }
    QList<qint64> workTotals() const
    {
        QList<qint64> totals;
        for (const QString& e : events)
            if (e.startsWith("work:"))
                totals << e.mid(5).toLongLong();
        return totals;
    }
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    // Only the rows that name a proxy have one, whatever the machine's environment holds.
    void init()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(name);
    }

    void sendsExactlyTheRequestBytes_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedTarget");
        QTest::newRow("plain path") << "/patches/updates4.list"
                                    << "/patches/updates4.list";
        QTest::newRow("query kept, fragment not sent") << "/get.php?file=p1.rar#top"
                                                       << "/get.php?file=p1.rar";
        QTest::newRow("backslashes as slashes") << "\\patches\\p1.rar"
                                                << "/patches/p1.rar";
        QTest::newRow("space encoded") << "/my patch.rar"
                                       << "/my%20patch.rar";
        QTest::newRow("dot segments as given") << "/a/../b.rar"
                                               << "/a/../b.rar";
    }
    void sendsExactlyTheRequestBytes()
    {
        QFETCH(QString, target);
        QFETCH(QString, expectedTarget);
        ScriptedHttpServer server;
        server.setHandler([](const std::string&, const std::string&) { return ScriptedHttpServer::ok("x"); });
        HttpClient client;
        QCOMPARE(client.get(server.url(target.toStdString())), "x");
        QCOMPARE(server.requests(), std::vector<std::string>{expectedRequest(expectedTarget.toStdString())});
    }

    // Only a short, printable entity tag or HTTP date goes into If-Range; with any other validator
    // the request starts from the beginning.
    void resumingRequestAddsRangeLines_data()
    {
        QTest::addColumn<quint64>("from");
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QString>("extraLines");
        const QString date = "Sun, 06 Nov 1994 08:49:37 GMT";
        QTest::newRow("resuming") << quint64(1048576) << "\"v1\""
                                  << "Range: bytes=1048576-\r\nIf-Range: \"v1\"\r\n";
        QTest::newRow("by date") << quint64(5) << date << "Range: bytes=5-\r\nIf-Range: " + date + "\r\n";
        QTest::newRow("from the start") << quint64(0) << "\"v1\""
                                        << "";
        QTest::newRow("header injected") << quint64(5) << "\"v1\"\r\nHost: evil.example"
                                         << "";
        QTest::newRow("control character") << quint64(5) << "\"v\x1b1\""
                                           << "";
        QTest::newRow("weak tag") << quint64(5) << "W/\"v1\""
                                  << "";
        QTest::newRow("unquoted") << quint64(5) << "v1"
                                  << "";
        QTest::newRow("quote inside") << quint64(5) << "\"v\"1\""
                                      << "";
        QTest::newRow("too long") << quint64(5) << "\"" + QString(200, 'v') + "\""
                                  << "";
        QTest::newRow("empty") << quint64(5) << ""
                               << "";
    }
    void resumingRequestAddsRangeLines()
    {
        QFETCH(quint64, from);
        QFETCH(QString, validator);
        QFETCH(QString, extraLines);
        ScriptedHttpServer server;
        server.serve("/p1.rar", ScriptedHttpServer::ok("x"));
        HttpClient client;
        client.get(server.url("/p1.rar"), [](const char*, size_t) {}, {from, validator.toStdString()});
        std::string expected = expectedRequest("/p1.rar");
        expected.insert(expected.size() - 2, extraLines.toStdString());
        QCOMPARE(server.requests(), std::vector<std::string>{expected});
    }

    void exposesTheHeadersADownloadActsOn_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("etag");
        QTest::addColumn<QString>("lastModified");
        QTest::addColumn<qlonglong>("rangeStart");
        QTest::addColumn<int>("retryAfter");
        QTest::newRow("none") << QByteArray() << ""
                              << "" << -1LL << -1;
        QTest::newRow("validators") << QByteArray(
                                           "ETag: \"a1\"\r\nLast-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n")
                                    << "\"a1\""
                                    << "Mon, 07 Dec 2026 10:00:00 GMT" << -1LL << -1;
        QTest::newRow("content range") << QByteArray("Content-Range: bytes 100-199/200\r\n") << ""
                                       << "" << 100LL << -1;
        QTest::newRow("retry after seconds") << QByteArray("Retry-After: 120\r\n") << ""
                                             << "" << -1LL << 120;
        QTest::newRow("retry after a date")
            << QByteArray("Retry-After: Mon, 07 Dec 2026 10:00:00 GMT\r\n") << ""
            << "" << -1LL << -1;
    }
    void exposesTheHeadersADownloadActsOn()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, etag);
        QFETCH(QString, lastModified);
        QFETCH(qlonglong, rangeStart);
        QFETCH(int, retryAfter);
        ScriptedHttpServer server;
        server.serve("/p1.rar",
                     ScriptedHttpServer::status("503 Service Unavailable", "", headers.toStdString()));
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(server.url("/p1.rar")));
        const HttpClient::ReplyHeaders seen = client.lastReplyHeaders();
        QCOMPARE(QString::fromStdString(seen.etag), etag);
        QCOMPARE(QString::fromStdString(seen.lastModified), lastModified);
        QCOMPARE(seen.rangeStart, rangeStart);
        QCOMPARE(seen.retryAfter, retryAfter);
    }

    // The log names why a 200 was refused, and never shows the address's password.
    void credentialsStayOffTheWireAndTheLog()
    {
        ScriptedHttpServer server;
        server.serve("/cfg", ScriptedHttpServer::ok("x"));
        server.serve("/moved", ScriptedHttpServer::status("200 OK", "", "Location: /elsewhere\r\n"));
        QTemporaryDir folder;
        QVERIFY(updater::openEventLog(folder.filePath("updater.log").toStdString()));
        HttpClient client;
        const std::string base = "http://gm:secret@127.0.0.1:" + std::to_string(server.port());
        client.get(base + "/cfg");
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(base + "/moved"));
        updater::closeEventLog();
        QCOMPARE(server.requests()[0], expectedRequest("/cfg"));
        const QByteArray log = bytesOf(folder.filePath("updater.log"));
        QVERIFY(!log.contains("secret"));
        QVERIFY(log.contains(" GET http://127.0.0.1:" + QByteArray::number(server.port()) +
                             "/moved: 200 OK with a Location header (not followed), "));
    }

    // A proxy named in the environment gets the request, whose line then names the whole address;
    // the no-proxy list and an unset variable leave the request as it is without one. The log
    // names the proxy once, without its password.
    void goesThroughTheProxyNamed_data()
    {
        QTest::addColumn<QStringList>("variables"); // PROXY stands for the proxy's port
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("logged"); // the proxy line of the log; empty: none
        const QString proxy = "http://127.0.0.1:PROXY",
                      logged = "proxy: " + proxy + " for http, none for https";
        QTest::newRow("http_proxy") << QStringList{"http_proxy=http://gm:pw@127.0.0.1:PROXY"}
                                    << "patches.example" << logged;
        QTest::newRow("all_proxy") << QStringList{"all_proxy=" + proxy} << "patches.example"
                                   << "proxy: " + proxy + " for http, " + proxy + " for https";
        QTest::newRow("no_proxy") << QStringList{"http_proxy=" + proxy, "no_proxy=localhost,127.0.0.1"}
                                  << "127.0.0.1" << logged + ", not for localhost,127.0.0.1";
        QTest::newRow("HTTP_PROXY is not read")
            << QStringList{"HTTP_PROXY=" + proxy} << "127.0.0.1" << QString();
    }
    void goesThroughTheProxyNamed()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, host);
        QFETCH(QString, logged);
        ScriptedHttpServer origin, proxy;
        for (ScriptedHttpServer* server : {&origin, &proxy})
            server->setHandler(
                [](const std::string&, const std::string&) { return ScriptedHttpServer::ok("x"); });
        const QString port = QString::number(proxy.port());
        for (QString variable : variables)
            qputenv(variable.section('=', 0, 0).toLatin1(),
                    variable.section('=', 1).replace("PROXY", port).toLatin1());
        QTemporaryDir folder;
        QVERIFY(updater::openEventLog(folder.filePath("updater.log").toStdString()));
        const std::string address =
            "http://" + host.toStdString() + ":" + std::to_string(origin.port()) + "/l";
        HttpClient client;
        QCOMPARE(client.get(address) + client.get(address), "xx");
        updater::closeEventLog();
        const std::string viaProxy = "GET " + address + " HTTP/1.1\r\nHost: " + host.toStdString() + "\r\n";
        // Only the rows for 127.0.0.1 reach it directly; the proxy's credentials add a line after Host.
        const bool direct = host == "127.0.0.1";
        const std::vector<std::string> used = direct ? origin.requests() : proxy.requests();
        QCOMPARE(used.size(), size_t(2));
        for (const std::string& request : used)
            QVERIFY(direct ? request == expectedRequest("/l")
                           : request.starts_with(viaProxy) && request.ends_with(ExpectedHeaders));
        const QByteArray log = bytesOf(folder.filePath("updater.log"));
        QCOMPARE(log.count(" proxy: "), logged.isEmpty() ? 0 : 1);
        QVERIFY(logged.isEmpty() || log.contains(" " + logged.replace("PROXY", port).toLatin1() + "\n"));
        QVERIFY(!log.contains("pw"));
    }

    // The player's limit holds the pace: a burst at the start passes at most about a second's
    // worth, so 4 MiB at 1 MiB/s take about four seconds and never less than two, however fast
    // the machine.
    void keepsToTheMaximumSpeed()
    {
        constexpr size_t Size = 4 * 1024 * 1024;
        ScriptedHttpServer server;
        server.serve("/p1.rar", ScriptedHttpServer::ok(std::string(Size, 'p')));
        HttpClient client;
        client.setMaximumSpeed(1024 * 1024);
        const auto started = updater::Clock::steady().now();
        QCOMPARE(client.get(server.url("/p1.rar")).size(), Size);
        QVERIFY(updater::Clock::steady().now() - started >= std::chrono::seconds(2));
    }

    void deliversBodies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("content length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                        << Ending::KeepOpen << QByteArray("hello");
        QTest::newRow("until close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nup to the end") << Ending::Close
            << QByteArray("up to the end");
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n")
                                 << Ending::KeepOpen << QByteArray("hello, world");
        QTest::newRow("length 0") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                  << Ending::KeepOpen << QByteArray();
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << Ending::KeepOpen
                             << QByteArray();
        QTest::newRow("HTTP/1.0 until close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nold server") << Ending::Close << QByteArray("old server");
        QTest::newRow("binary") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n") +
                                       QByteArray("\0\r\n\xff", 4)
                                << Ending::KeepOpen << QByteArray("\0\r\n\xff", 4);
    }
    void deliversBodies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Ending, ending);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server;
        server.serve("/file", {reply.toStdString(), ending});
        HttpClient client;
        std::string received;
        client.get(server.url("/file"), [&](const char* data, size_t size) { received.append(data, size); });
        QCOMPARE(QByteArray::fromStdString(received), body);
    }

    void failsOnEveryAnswerButSuccess_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("replyText");
        QTest::addColumn<int>("replyCode");
        QTest::newRow("301") << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /moved\r\n"
                                           "Content-Length: 5\r\n\r\nmoved")
                             << "301 Moved Permanently" << 301;
        QTest::newRow("302") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\n"
                                           "Content-Length: 0\r\n\r\n")
                             << "302 Found" << 302;
        QTest::newRow("200 with Location") << QByteArray("HTTP/1.1 200 OK\r\nLocation: /moved\r\n"
                                                         "Content-Length: 2\r\n\r\nok")
                                           << "200 OK" << 200;
        QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << "304 Not Modified" << 304;
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
                             << "404 Not Found" << 404;
        QTest::newRow("500 chunked") << QByteArray("HTTP/1.1 500 Internal Server Error\r\n"
                                                   "Transfer-Encoding: chunked\r\n\r\n3\r\nbad\r\n0\r\n\r\n")
                                     << "500 Internal Server Error" << 500;
        QTest::newRow("reason phrase as sent")
            << QByteArray("HTTP/1.1 404  Gone  fishing\r\nContent-Length: 0\r\n\r\n") << "404  Gone  fishing"
            << 404;
    }
    void failsOnEveryAnswerButSuccess()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, replyText);
        QFETCH(int, replyCode);
        ScriptedHttpServer server;
        server.serve("/cfg", {reply.toStdString()});
        server.serve("/moved", ScriptedHttpServer::ok("followed"));
        HttpClient client;
        std::string received;
        QVERIFY_THROWS_EXCEPTION(
            HttpError, client.get(server.url("/cfg"),
                                  [&](const char* data, size_t size) { received.append(data, size); }));
        QCOMPARE(QString::fromStdString(client.lastReplyText()), replyText);
        QCOMPARE(client.lastReplyCode(), replyCode);
        QCOMPARE(client.lastFailure().kind, Kind::Status);
        QCOMPARE(client.lastFailure().status, replyCode);
        QCOMPARE(QString::fromStdString(client.lastFailure().cause), replyText);
        QVERIFY2(received.empty(), "the body of a failed answer must not reach the caller");
        QCOMPARE(server.requests().size(), size_t(1)); // no redirection followed
    }

    void brokenAnswerFails_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("shorter than its length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part") << Ending::Close
            << Kind::CutShort << "body shorter than its Content-Length";
        QTest::newRow("chunk cut") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                 "10\r\nonly a part")
                                   << Ending::Close << Kind::CutShort << "incomplete answer";
        QTest::newRow("chunked without last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                          "\r\n4\r\nabcd\r\n")
            << Ending::Close << Kind::CutShort << "incomplete answer";
        QTest::newRow("headers cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << Ending::Close
                                     << Kind::CutShort << "incomplete answer";
        QTest::newRow("reset") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part")
                               << Ending::Reset << Kind::Reset << "connection reset";
        // curl calls this "Out of memory", which sent administrators looking in the wrong place.
        QTest::newRow("a header line of a megabyte")
            << "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'h') + "\r\n\r\n"
            << Ending::Close << Kind::BadAnswer << "answer header too long";
        const QByteArray body(160, 'b');
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: "
                                                   "11\r\n\r\nhello world")
                                     << Ending::Close << Kind::BadAnswer << "invalid Content-Length";
        QTest::newRow("no status line")
            << QByteArray("hello world") << Ending::Close << Kind::BadAnswer << "invalid answer";
        QTest::newRow("status of four digits")
            << QByteArray("HTTP/1.1 2001 OK\r\nContent-Length: 2\r\n\r\nok") << Ending::Close
            << Kind::BadAnswer << "invalid answer";
        for (const char* length : {"99999999999999999999999", "-5", "abc", "12abc"})
            QTest::addRow("Content-Length: %s", length)
                << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray(length) + "\r\n\r\n" + body
                << Ending::Close << Kind::BadAnswer << "invalid Content-Length";
    }
    void brokenAnswerFails()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Ending, ending);
        QFETCH(Kind, kind);
        QFETCH(QString, cause);
        ScriptedHttpServer server;
        server.serve("/p1.rar", {reply.toStdString(), ending});
        HttpClient client;
        EventLog log;
        log.attachTo(client);
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(server.url("/p1.rar"), [](const char*, size_t) {}));
        if (reply.startsWith("HTTP/1.1 200 OK"))
            QCOMPARE(client.lastReplyText(), "200 OK");
        QCOMPARE(client.lastFailure().kind, kind);
        QCOMPARE(QString::fromStdString(client.lastFailure().cause), cause);
        // A body that began must also end, so the display is not left mid-transfer.
        QCOMPARE(log.events.count("end"), log.events.filter("begin:").size());
    }

    // What a failure means for the next try goes by its kind (and status) alone, never by its text:
    // worth another try, a busy server (waited for), a dead address (tried twice at most).
    void failureClasses_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("mayPass");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("dead");
        const auto row = [](Kind kind, int status, bool mayPass, bool busy, bool dead) {
            QTest::addRow("kind %d, status %d", int(kind), status)
                << kind << status << mayPass << busy << dead;
        };
        row(Kind::Refused, 0, true, false, true);
        row(Kind::Unreachable, 0, false, false, true);
        for (Kind kind : {Kind::TimedOut, Kind::Reset, Kind::TooSlow, Kind::CutShort})
            row(kind, 0, true, false, false);
        row(Kind::NoAnswer, 0, true, true, false);
        for (Kind kind :
             {Kind::None, Kind::BadAnswer, Kind::BadAddress, Kind::Local, Kind::Stopped, Kind::Other})
            row(kind, 0, false, false, false);
        for (int status : {500, 502, 504})
            row(Kind::Status, status, true, false, false);
        for (int status : {429, 503})
            row(Kind::Status, status, true, true, false);
        for (int status : {301, 404, 501})
            row(Kind::Status, status, false, false, false);
    }
    void failureClasses()
    {
        QFETCH(Kind, kind);
        QFETCH(int, status);
        const HttpClient::Failure failure{kind, status, "any text"};
        QTEST(updater::mayPassIfRetried(failure), "mayPass");
        QTEST(updater::serverIsBusy(failure), "busy");
        QTEST(updater::addressIsDead(failure), "dead");
    }

    void failureWithoutReplyKeepsLastReplyText()
    {
        HttpClient client;
        const std::string nowhere =
            "http://127.0.0.1:" + std::to_string(ScriptedHttpServer::unusedPort()) + "/x";
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(nowhere));
        QCOMPARE(client.lastReplyText(), "");
        QCOMPARE(client.lastReplyCode(), 0);

        ScriptedHttpServer server;
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(server.url("/missing")));
        QCOMPARE(client.lastReplyText(), "404 Not Found");
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(nowhere));
        QCOMPARE(client.lastReplyText(), "404 Not Found");
        QCOMPARE(client.lastReplyCode(), 404);
        // The cause of the failure belongs to this request alone.
        QCOMPARE(client.lastFailure().cause, "connection refused");
        QCOMPARE(client.lastFailure().kind, Kind::Refused);

        // A later success replaces it.
        server.serve("/ok", ScriptedHttpServer::ok(""));
        client.get(server.url("/ok"));
        QCOMPARE(client.lastReplyText(), "200 OK");
        QCOMPARE(client.lastFailure().kind, Kind::None);
        QCOMPARE(client.lastFailure().cause, "");
    }

    void reusesTheConnectionUnlessToldToClose_data()
    {
        QTest::addColumn<QByteArray>("firstReply");
        QTest::addColumn<int>("connections");
        QTest::newRow("keep-alive") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none") << 1;
        QTest::newRow("Connection: close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                                         "Content-Length: 3\r\n\r\none")
                                           << 2;
        QTest::newRow("Connection: CLOSE") << QByteArray("HTTP/1.1 200 OK\r\nConnection: CLOSE\r\n"
                                                         "Content-Length: 3\r\n\r\none")
                                           << 2;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none") << 2;
    }
    void reusesTheConnectionUnlessToldToClose()
    {
        QFETCH(QByteArray, firstReply);
        QFETCH(int, connections);
        ScriptedHttpServer server;
        // The server itself keeps every connection open: closing is the client's decision.
        server.serve("/list", {firstReply.toStdString()});
        server.serve("/p1.rar", ScriptedHttpServer::ok("two"));
        HttpClient client;
        QCOMPARE(client.get(server.url("/list")), "one");
        QCOMPARE(client.get(server.url("/p1.rar")), "two");
        QCOMPARE(server.connectionCount(), connections);
    }

    void reportsWorkEventsOfTheBody_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<qint64>("announced"); // -1: no events at all
        QTest::addColumn<qint64>("bodySize");  // the last running total
        const QByteArray big(300000, 'r');
        QTest::newRow("announced length")
            << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big
            << Ending::KeepOpen << qint64(big.size()) << qint64(big.size());
        QTest::newRow("until close") << "HTTP/1.1 200 OK\r\n\r\n" + big << Ending::Close << qint64(0)
                                     << qint64(big.size());
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
                                 << Ending::KeepOpen << qint64(0) << qint64(5);
        QTest::newRow("length 0") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                  << Ending::KeepOpen << qint64(0) << qint64(0);
        // A resumed download counts the whole document, the bytes before the range included.
        QTest::newRow("the rest of a document")
            << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-104/105\r\n"
                          "Content-Length: 5\r\n\r\nabcde")
            << Ending::KeepOpen << qint64(105) << qint64(105);
        // A document of 5 GiB counts past what 32 bits hold.
        QTest::newRow("past 4 GiB")
            << QByteArray(
                   "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5368709115-5368709119/5368709120\r\n"
                   "Content-Length: 5\r\n\r\nabcde")
            << Ending::KeepOpen << qint64(5368709120) << qint64(5368709120);
        // A busy server's or an error's page is not the document: the display keeps what it had.
        QTest::newRow("an answer that fails the request")
            << QByteArray(
                   "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 20\r\nContent-Length: 5\r\n\r\nbusy!")
            << Ending::KeepOpen << qint64(-1) << qint64(0);
    }
    void reportsWorkEventsOfTheBody()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Ending, ending);
        QFETCH(qint64, announced);
        QFETCH(qint64, bodySize);
        ScriptedHttpServer server;
        server.serve("/file", {reply.toStdString(), ending});
        HttpClient client;
        EventLog log;
        log.attachTo(client);
        bool refused = false;
        try {
            client.get(server.url("/file"), [](const char*, size_t) {});
        } catch (const HttpError&) {
            refused = true;
        }
        QCOMPARE(refused, announced < 0);
        if (refused) {
            QCOMPARE(log.events, QStringList());
            return;
        }

        // One begin/end pair around running totals that only grow.
        QCOMPARE(log.events.first(), QString("begin:%1").arg(announced));
        QCOMPARE(log.events.last(), "end");
        QCOMPARE(log.events.filter("begin:").size(), 1);
        QCOMPARE(log.events.count("end"), 1);
        const QList<qint64> totals = log.workTotals();
        QCOMPARE(totals.size() + 2, log.events.size());
        for (int i = 1; i < totals.size(); ++i)
            QVERIFY(totals[i] > totals[i - 1]);
        QCOMPARE(totals.isEmpty() ? 0 : totals.last(), bodySize);
    }

    void noWorkEventsWithoutAnswer()
    {
        HttpClient client;
        EventLog log;
        log.attachTo(client);
        QVERIFY_THROWS_EXCEPTION(
            HttpError,
            client.get("http://127.0.0.1:" + std::to_string(ScriptedHttpServer::unusedPort()) + "/x"));
        QVERIFY(log.events.isEmpty());
    }

    void sinkFailureAbortsTheTransfer()
    {
        ScriptedHttpServer server;
        server.serve("/p1.rar", ScriptedHttpServer::ok(std::string(500000, 'p')));
        server.serve("/p2.rar", ScriptedHttpServer::ok("fine"));
        HttpClient client;
        EventLog log;
        log.attachTo(client);
        size_t calls = 0;
        try {
            client.get(server.url("/p1.rar"), [&](const char*, size_t) {
                ++calls;
                throw std::runtime_error("disk full");
            });
            QFAIL("get() returned although the sink failed");
        } catch (const std::runtime_error& error) {
            QCOMPARE(error.what(), "disk full");
        }
        QCOMPARE(calls, size_t(1));
        QCOMPARE(client.lastFailure().cause, "disk full");
        QCOMPARE(log.events.last(), "end");
        // The client stays usable for the next request.
        QCOMPARE(client.get(server.url("/p2.rar")), "fine");
    }

    void slowServerFails_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("stallSeconds");
        QTest::addColumn<int>("minimumSpeed");
        QTest::addColumn<int>("speedSeconds");
        QTest::addColumn<QString>("cause"); // empty: the GET succeeds
        const QByteArray dripping = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n" + QByteArray(20, 'd');
        // The guard's rules have their own table; these rows show the client feeds it every byte
        // and ends the transfer with its cause.
        QTest::newRow("silent after the headers")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab") << Ending::Hang << 1 << 1024
            << 60 << "no data for 1 s";
        // One byte every tenth of a second.
        QTest::newRow("dripping under the limit")
            << dripping << Ending::Drip << 60 << 1024 << 1 << "too slow";
    }
    void slowServerFails()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Ending, ending);
        QFETCH(int, stallSeconds);
        QFETCH(int, minimumSpeed);
        QFETCH(int, speedSeconds);
        QFETCH(QString, cause);
        ScriptedHttpServer server;
        server.serve("/slow", {reply.toStdString(), ending});
        HttpClient client;
        client.setTimeLimits(5, stallSeconds);
        client.setMinimumSpeed(minimumSpeed, speedSeconds);
        try {
            client.get(server.url("/slow"));
        } catch (const HttpError&) {
        }
        QCOMPARE(QString::fromStdString(client.lastFailure().cause), cause);
    }

    void stopEndsTheGet()
    {
        ScriptedHttpServer server;
        server.serve("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", Ending::Hang});
        HttpClient client;
        StopFlag stop;
        client.setStopFlag(&stop);
        {
            // The server never sends the rest, nor does the stall limit end the GET first.
            StopLater later(stop, [&] { return server.connectionCount() == 1; });
            QVERIFY_THROWS_EXCEPTION(HttpError, client.get(server.url("/slow")));
            QCOMPARE(client.lastFailure().kind, Kind::Stopped);
        }
        QCOMPARE(client.lastFailure().cause, "stopped");
        // Still requested: the next GET does not even connect.
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(server.url("/slow")));
        QCOMPARE(client.lastFailure().kind, Kind::Stopped);
        QCOMPARE(server.connectionCount(), 1);
    }

    void refusesOtherSchemes()
    {
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get("file:///etc/passwd"));
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get("ftp://127.0.0.1/x"));
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
