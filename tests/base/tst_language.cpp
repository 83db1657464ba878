/*
 * Checks how a language is chosen from environment variables and a system setting, and that the
 * translation files match their sources. The choosing functions are given a lookup into variables
 * taken from a table row, so the locale of the machine running the test plays no part. The
 * translation files are read as XML by readTs(), and their placeholders are compared message by
 * message. The last test installs the built translations and looks texts up through Tr.
 */
#include "base/Language.h"
#include "base/Tr.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// Which language the locale asks for, and translations that keep what the
// program fills into them.
class TestLanguage : public QObject {
    Q_OBJECT

    struct Message {
        QString source;
        QString translation;
        // False for a translation element with any "type" attribute, which Qt's translation files
        // use to mark entries as unfinished, vanished or obsolete.
        bool finished = true;
    };

    // Collects one entry per translation element, paired with the source element read before it.
    // An unreadable or malformed file gives an empty list, which the caller notices by the number
    // of messages.
    static QList<Message> readTs(const QString &path)
    {
        QList<Message> messages;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        QXmlStreamReader xml(&file);
        Message m;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("source")) {
                // Starts from an empty message, so that nothing of the previous entry is carried
                // into this one.
                m = Message();
                m.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // The attributes have to be read before readElementText(), which moves the reader
                // on to the closing tag.
                m.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                // By default readElementText() reports an error when it meets a child element. A
                // plural translation, which nests its forms in elements, would therefore make the
                // whole file count as unreadable.
                m.translation = xml.readElementText();
                messages << m;
            }
        }
        // On a parse error the messages read so far are dropped too, so half a file cannot pass
        // for a complete one.
        return xml.hasError() ? QList<Message>() : messages;
    }

    // The distinct argument numbers of a text as a sorted list: "%2 of %1, %1" gives 1 and 2.
    // Translations may thus reorder or repeat arguments, but not lose one or add a new one.
    static QStringList placeholders(const QString &text)
    {
        static const QRegularExpression arg(QStringLiteral("%(\\d+)"));
        QStringList found;
        for (auto it = arg.globalMatch(text); it.hasNext();)
            found << QString::number(it.next().captured(1).toInt()); // %01 is %1
        // Sorted as text, so "10" comes before "2". Only equality of two such lists matters, and
        // both are sorted the same way.
        found.sort();
        found.removeDuplicates();
        return found;
    }

    // "NAME=value NAME=value" as a map of variables.
    static QMap<QByteArray, QByteArray> variablesOf(const QString &environment)
    {
        QMap<QByteArray, QByteArray> variables;
        // Splits at the first '=' only, so a value may contain others. "LANGUAGE=" gives an entry
        // with an empty value, and an empty environment text gives no entries at all.
        for (const QString &pair : environment.split(' ', Qt::SkipEmptyParts))
            variables.insert(pair.section('=', 0, 0).toLatin1(), pair.section('=', 1).toLatin1());
        return variables;
    }

private slots:
    void languageOfTheLocale_data()
    {
        // Values must not contain a space, since variablesOf() splits the pairs there.
        QTest::addColumn<QString>("environment"); // NAME=value pairs, space-separated
        QTest::addColumn<bool>("english");
        // Without a locale the result is not English, the same as for C, C.UTF-8 and POSIX.
        QTest::newRow("nothing set") << "" << false;
        QTest::newRow("C") << "LANG=C" << false;
        QTest::newRow("C.UTF-8") << "LC_ALL=C.UTF-8" << false;
        QTest::newRow("POSIX") << "LANG=POSIX" << false;
        QTest::newRow("zh_CN") << "LANG=zh_CN.UTF-8" << false;
        QTest::newRow("zh_TW") << "LANG=zh_TW.UTF-8" << false;
        QTest::newRow("en_US") << "LANG=en_US.UTF-8" << true;
        // A German locale gets English: the named locales in this table that are neither C nor
        // Chinese all do.
        QTest::newRow("de_DE") << "LANG=de_DE.UTF-8" << true;
        // The next rows fix the precedence: LC_ALL, then LC_MESSAGES, then LANG. Each pair is
        // chosen so that the wrong variable would give the other language.
        QTest::newRow("LC_ALL before LANG") << "LC_ALL=de_DE.UTF-8 LANG=zh_CN.UTF-8" << true;
        QTest::newRow("LC_MESSAGES before LANG") << "LC_MESSAGES=zh_CN.UTF-8 LANG=en_US.UTF-8" << false;
        QTest::newRow("LC_ALL before LC_MESSAGES") << "LC_ALL=C.UTF-8 LC_MESSAGES=en_US.UTF-8" << false;
        // LANGUAGE holds a list separated by colons. Its first entry decides here, both against
        // the later "en" and against LANG.
        QTest::newRow("LANGUAGE first") << "LANGUAGE=zh_CN:en LANG=en_US.UTF-8" << false;
        QTest::newRow("LANGUAGE English") << "LANGUAGE=en_GB:zh LANG=zh_CN.UTF-8" << true;
        // As gettext: a C locale ignores LANGUAGE, so scripts keep what they saw.
        QTest::newRow("C ignores LANGUAGE") << "LANGUAGE=en LC_ALL=C" << false;
        // An empty LANGUAGE counts as not set, so LANG decides.
        QTest::newRow("empty LANGUAGE") << "LANGUAGE= LANG=de_DE.UTF-8" << true;
    }

    void languageOfTheLocale()
    {
        QFETCH(QString, environment);
        QFETCH(bool, english);
        const QMap<QByteArray, QByteArray> variables = variablesOf(environment);
        // A variable missing from the row comes back as an empty QByteArray, so unset and empty
        // look alike to the function apart from null.
        const Language language = languageOfEnvironment([&](const char *name) { return variables.value(name); });
        QCOMPARE(language == Language::English, english);
    }

    // Where the system has a language of its own (Windows' display
    // language), it decides unless the environment names a locale.
    void languageOfTheSystem_data()
    {
        QTest::addColumn<QString>("environment");
        // The system's own language as a short code; empty means the system has no such setting.
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<bool>("english");
        QTest::newRow("English Windows") << "" << "en" << true;
        QTest::newRow("Chinese Windows") << "" << "zh" << false;
        QTest::newRow("German Windows") << "" << "de" << true;
        QTest::newRow("a shell's locale wins") << "LANG=en_US.UTF-8" << "zh" << true;
        // The C locale is an answer too: it gives a result that is not English, although the
        // system language is English.
        QTest::newRow("a shell's C locale wins") << "LC_ALL=C" << "en" << false;
        // LANGUAGE does not count as naming a locale, so the system language decides and the
        // Chinese entry is not used.
        QTest::newRow("LANGUAGE alone is no locale") << "LANGUAGE=zh_CN" << "en" << true;
        QTest::newRow("no such setting: the locale rules") << "" << "" << false;
    }

    void languageOfTheSystem()
    {
        QFETCH(QString, environment);
        QFETCH(QString, uiLanguage);
        QFETCH(bool, english);
        const QMap<QByteArray, QByteArray> variables = variablesOf(environment);
        const Language language = languageOfSystem([&](const char *name) { return variables.value(name); }, uiLanguage);
        QCOMPARE(language == Language::English, english);
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << "zh" << true << false;
        QTest::newRow("en") << "en" << true << true;
        QTest::newRow("upper case") << "EN" << true << true;
        // Only the bare code is accepted, in either case; a country suffix makes the text invalid.
        QTest::newRow("a locale is not a language") << "en_US" << false << false;
        QTest::newRow("another language") << "fr" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void languageNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, english);
        // Starts as Chinese, and the invalid rows expect it not to be English afterwards: a
        // rejected text must not switch the language.
        Language language = Language::Chinese;
        QCOMPARE(parseLanguage(text, language), valid);
        QCOMPARE(language == Language::English, english);
        // Back from the language to its code: "EN" is accepted and comes back as "en".
        if (valid)
            QCOMPARE(languageCode(language), text.toLower());
    }

    // Every text translated, with the same %1, %2 ... as its source: a lost
    // placeholder would drop an address or a count from a message.
    void translationsKeepTheirArguments_data()
    {
        QTest::addColumn<QString>("file");
        // The path is put together by joining string literals, so SOURCE_DIR has to be defined as
        // a quoted string.
        QTest::newRow("English") << SOURCE_DIR "/translations/vmisp_en.ts";
        QTest::newRow("Chinese") << SOURCE_DIR "/translations/vmisp_zh_CN.ts";
    }

    void translationsKeepTheirArguments()
    {
        QFETCH(QString, file);
        const QList<Message> messages = readTs(file);
        // Without this lower bound an empty list from readTs() would skip the loop, and the test
        // would pass without checking a message.
        QVERIFY(messages.size() > 400);
        for (const Message &m : messages) {
            QVERIFY2(m.finished && !m.translation.isEmpty(), qPrintable(m.source));
            QVERIFY2(placeholders(m.source) == placeholders(m.translation),
                     qPrintable(m.source + QStringLiteral(" -> ") + m.translation));
            // Chinese is the one source language: a source without a Chinese
            // character is a name or a sign, the same in both languages.
            static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
            // The ranges include CJK punctuation and full-width forms, so a source that is just
            // "：" counts as Chinese and may become ":" in English. A source such as "Bootloader"
            // has to stay the same in both files.
            if (!m.source.contains(han))
                QVERIFY2(m.translation == m.source, qPrintable(m.source + QStringLiteral(" -> ") + m.translation));
        }
    }

    // The built translations are the ones the programs load.
    void installedTranslations_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English of a described text") << true << "程序下载成功" << "Download succeeded";
        QTest::newRow("Chinese stays as written") << false << "程序下载成功" << "程序下载成功";
        QTest::newRow("Chinese of a hint") << false << "请让芯片复位进入Bootloader" << "请让芯片复位进入Bootloader";
        QTest::newRow("English of a hint") << true << "请让芯片复位进入Bootloader"
                                           << "reset the chip into its bootloader";
    }

    void installedTranslations()
    {
        QFETCH(bool, english);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        // The installed language is state of the whole process. The rows go English, Chinese,
        // Chinese, English, so a later call also has to replace what an earlier row installed.
        QVERIFY(installTranslations(english ? Language::English : Language::Chinese));
        QCOMPARE(installedLanguage() == Language::English, english);
        // The lookup key is the UTF-8 form of the source. The temporary byte array lives until the
        // end of the call, long enough for the pointer passed to tr().
        QCOMPARE(Tr::tr(source.toUtf8().constData()), expected);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
