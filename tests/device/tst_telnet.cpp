/*
 * Feeds byte streams to TelnetCodec and checks its three outlets: the data returned by feed(), the
 * negotiation replies taken with takeReplies() and the com port answers taken with takeAnswers().
 * Tables of literal bytes pin exact results, and two seeded random tests check round trips and
 * invariants. The codec has to keep its place between feed() calls, so fedInPieces() cuts streams
 * at arbitrary points and the result must not depend on the cuts.
 */
#include "device/link/Telnet.h"

#include <QtTest>
#include <random>

// The telnet layer of rfc2217:// links: exact on known streams, and fed
// random streams in random pieces it keeps its invariants.
class TestTelnet : public QObject {
    Q_OBJECT

private:
    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    }

    // The data of `stream` fed in pieces whose sizes `random` picks.
    static QByteArray fedInPieces(TelnetCodec &codec, const QByteArray &stream, std::mt19937 &random)
    {
        QByteArray data;
        for (int at = 0; at < stream.size();) {
            // Pieces of one to nine bytes often part a 0xFF from the byte that gives it its
            // meaning. The last piece may be shorter than n: mid() stops at the end, and the
            // overshoot of `at` just ends the loop.
            const int n = std::uniform_int_distribution<int>(1, 9)(random);
            data += codec.feed(stream.mid(at, n));
            at += n;
        }
        return data;
    }

private slots:
    void knownStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("replies");
        QTest::newRow("plain data") << bytes({0x79, 0x01, 0x0c}) << bytes({0x79, 0x01, 0x0c}) << QByteArray();
        QTest::newRow("doubled 0xFF is one byte") << bytes({0xff, 0xff, 0x79}) << bytes({0xff, 0x79}) << QByteArray();
        // 251 is WILL and 254 is DONT: the offer of option 1 is answered with a refusal of the
        // same option, and the bytes around the command stay data.
        QTest::newRow("unknown option offered is refused")
            << bytes({0x79, 0xff, 251, 1, 0x1f}) << bytes({0x79, 0x1f}) << bytes({0xff, 254, 1});
        QTest::newRow("unknown option asked for is refused") << bytes({0xff, 253, 24}) << QByteArray()
                                                             << bytes({0xff, 252, 24});
        // WILL 0 and DO 0 concern the binary option; agreeing adds nothing to the replies.
        QTest::newRow("binary offered, agreed silently") << bytes({0xff, 251, 0, 0xff, 253, 0}) << QByteArray()
                                                         << QByteArray();
        // Everything from 0xFF 250 to 0xFF 240 is a subnegotiation and must vanish from the data,
        // leaving 0x79 and 0x1F.
        QTest::newRow("com port answer inside data")
            << bytes({0x79, 0xff, 250, 44, 101, 0, 1, 0xc2, 0, 0xff, 240, 0x1f}) << bytes({0x79, 0x1f}) << QByteArray();
        QTest::newRow("no-operation command carries nothing") << bytes({0xff, 241, 0x79}) << bytes({0x79}) << QByteArray();
    }

    void knownStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, replies);
        TelnetCodec codec;
        QCOMPARE(codec.feed(stream).toHex(), data.toHex());
        QCOMPARE(codec.takeReplies().toHex(), replies.toHex());
    }

    void comPortAnswers()
    {
        TelnetCodec codec;
        // SET-BAUDRATE answered with 115200, a value that holds a doubled 0xFF.
        codec.feed(bytes({0xff, 253, 44, 0xff, 250, 44, 101, 0, 1, 0xc2, 0, 0xff, 240}));
        // The first two 0xFF are one value byte; the third belongs to the closing 0xFF 240.
        // Pairing them wrongly would lose the end of the answer.
        codec.feed(bytes({0xff, 250, 44, 105, 0xff, 0xff, 0xff, 240}));
        QVERIFY(codec.comPortAgreed());
        const QList<TelnetCodec::Answer> answers = codec.takeAnswers();
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].command, (unsigned char)101);
        // 0x0001C200 is 115200, most significant byte first.
        QCOMPARE(answers[0].value.toHex(), QByteArray("0001c200"));
        QCOMPARE(answers[1].value.toHex(), QByteArray("ff"));
        TelnetCodec refusing;
        refusing.feed(bytes({0xff, 254, 44}));
        QVERIFY(refusing.comPortRefused());
    }

    void commandsAsSent()
    {
        QCOMPARE(TelnetCodec::comPortCommand(TelnetCodec::kSetBaudRate, bytes({0, 1, 0xc2, 0})).toHex(),
                 QByteArray("fffa2c010001c200fff0"));
        // 0xFF inside a value is doubled like any data.
        QCOMPARE(TelnetCodec::comPortCommand(TelnetCodec::kSetControl, bytes({0xff})).toHex(),
                 QByteArray("fffa2c05fffffff0"));
        QCOMPARE(TelnetCodec::escape(bytes({0x31, 0xff, 0xce})).toHex(), QByteArray("31ffffce"));
    }

    // Random data escaped and fed back in random pieces is the same data.
    void randomDataRoundTrip()
    {
        // A fixed seed repeats the same cases on each run with the same library, so a failure can
        // be reproduced.
        std::mt19937 random(2026);
        int runs = 0;
        for (; runs < 20000; ++runs) {
            QByteArray data(std::uniform_int_distribution<int>(0, 300)(random), '\0');
            // About one byte in four is forced to 0xFF, since that is the byte escaping has to
            // double.
            for (char &c : data)
                c = char(std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 0xff : random() & 0xff);
            TelnetCodec codec;
            const QByteArray back = fedInPieces(codec, TelnetCodec::escape(data), random);
            QCOMPARE(back.toHex(), data.toHex());
            // Escaped data holds no command, so a reply here would mean a data byte was taken for
            // one.
            QVERIFY(codec.takeReplies().isEmpty());
        }
        qInfo("%d round trips", runs);
    }

    // Any stream at all: data never grows, pieces do not change the result,
    // replies are whole three-byte refusals, answers stay short.
    void randomStreams()
    {
        std::mt19937 random(17);
        // Half of the stream's bytes come from this list, which makes commands and subnegotiations
        // frequent. 0xFF stands twice to be drawn twice as often as the others.
        const unsigned char interesting[] = {0xff, 0xff, 251, 252, 253, 254, 250, 240, 44, 0, 3, 101};
        int runs = 0;
        for (; runs < 20000; ++runs) {
            QByteArray stream(std::uniform_int_distribution<int>(0, 400)(random), '\0');
            for (char &c : stream)
                c = char(std::uniform_int_distribution<int>(0, 1)(random)
                             ? interesting[std::uniform_int_distribution<int>(0, sizeof interesting - 1)(random)]
                             : random() & 0xff);
            TelnetCodec whole, pieces;
            const QByteArray data = whole.feed(stream);
            QVERIFY(data.size() <= stream.size());
            QCOMPARE(fedInPieces(pieces, stream, random).toHex(), data.toHex());
            const QByteArray replies = whole.takeReplies();
            QCOMPARE(replies.toHex(), pieces.takeReplies().toHex());
            // Each refusal is 0xFF, a verb and the option, so a remainder would be a reply cut
            // short.
            QCOMPARE(replies.size() % 3, 0);
            for (int i = 0; i < replies.size(); i += 3) {
                QCOMPARE((unsigned char)replies[i], TelnetCodec::kIac);
                const auto verb = (unsigned char)replies[i + 1];
                QVERIFY(verb == TelnetCodec::kWont || verb == TelnetCodec::kDont);
            }
            for (const TelnetCodec::Answer &a : whole.takeAnswers())
                QVERIFY(a.value.size() <= TelnetCodec::kMaxSubnegotiation);
        }
        qInfo("%d streams", runs);
    }
};

QTEST_GUILESS_MAIN(TestTelnet)
#include "tst_telnet.moc"
