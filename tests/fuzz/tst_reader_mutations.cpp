#include "ImageFuzzing.h"

#include <QFile>
#include <QtTest>
#include <random>

// The firmware readers on many mutations of real files: each mutated file is
// refused with a reason or read into a consistent image. The same check the
// libFuzzer targets run (scripts/fuzz.sh), replayed here with a fixed seed so
// that every build runs it.
class TestReaderMutations : public QObject {
    Q_OBJECT

private:
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One mutation: bit flips, bytes set to values the parsers look for,
    // ranges cut out or repeated, or the file cut short.
    static QByteArray mutate(QByteArray bytes, std::mt19937 &random)
    {
        static const char interesting[] = {'\0', '\xFF', '\x7F', '\n', '\r', ':', 'S', '0', '9', 'F', '\x01', '\x80'};
        const auto pick = [&random](int below) { return below <= 0 ? 0 : int(random() % unsigned(below)); };
        const int steps = 1 + pick(4);
        for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
            const int at = pick(bytes.size());
            switch (pick(5)) {
            case 0: bytes[at] = char(bytes[at] ^ (1 << pick(8))); break;
            case 1: bytes[at] = interesting[pick(int(sizeof interesting))]; break;
            case 2: bytes.remove(at, 1 + pick(64)); break;
            case 3: bytes.insert(at, bytes.mid(pick(bytes.size()), 1 + pick(64))); break;
            default: bytes.truncate(at); break;
            }
        }
        return bytes;
    }

private slots:
    void mutatedFiles_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("seeds");
        const QString firmware = QStringLiteral(FIRMWARE_DIR "/");
        QTest::newRow("hex") << int(ImageFormat::Hex) << QStringList{firmware + "app.hex", firmware + "../blink.hex"};
        QTest::newRow("srec") << int(ImageFormat::Srec) << QStringList{firmware + "app.srec"};
        QTest::newRow("elf") << int(ImageFormat::Elf) << QStringList{firmware + "app.elf"};
    }

    void mutatedFiles()
    {
        QFETCH(int, format);
        QFETCH(QStringList, seeds);
        std::mt19937 random(20261216);
        const int perSeed = 4000;
        int accepted = 0;
        for (const QString &seed : seeds) {
            const QByteArray original = fileBytes(seed);
            QVERIFY2(!original.isEmpty(), qPrintable(seed));
            QCOMPARE(readImageChecked(ImageFormat(format), original), QString());
            for (int i = 0; i < perSeed; ++i) {
                const QByteArray mutated = mutate(original, random);
                bool read = false;
                const QString fault = readImageChecked(ImageFormat(format), mutated, &read);
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 after mutation %2: %3 (input %4)")
                                                         .arg(seed).arg(i).arg(fault)
                                                         .arg(QString::fromLatin1(mutated.left(200).toHex()))));
                accepted += read ? 1 : 0;
            }
        }
        // Both ways must be exercised: mutations that still read, and refusals.
        qInfo("%d of %d mutated files read", accepted, perSeed * int(seeds.size()));
        QVERIFY(accepted > 0);
        QVERIFY(accepted < perSeed * seeds.size());
    }
};

QTEST_GUILESS_MAIN(TestReaderMutations)
#include "tst_reader_mutations.moc"
