#include "core/cueTable.h"

#include "cueText.h"

#include <QtTest>

#include <thread>

using core::CueLines;
using core::Line;
using core::Span;

Q_DECLARE_METATYPE(QVector<core::Line>)

namespace {

Span span(const QString& text, bool italic = false, bool bold = false, bool underlined = false,
          const QString& color = QString())
{
    Span span;
    span.text = text;
    span.italic = italic;
    span.bold = bold;
    span.underlined = underlined;
    span.color = color;
    return span;
}

// Every span tagged, plain ones too, so that where spans part shows.
QString describe(const Line& line)
{
    QString text;
    for (const Span& span : line)
        text += cueText::tagged(span);
    return text;
}

QStringList describe(const CueLines& lines)
{
    QStringList texts;
    for (const Line& line : lines)
        texts << describe(line);
    return texts;
}

QStringList describe(const QVector<Line>& lines)
{
    QStringList texts;
    for (const Line& line : lines)
        texts << describe(line);
    return texts;
}

// Cues as "TimeIn:text" in table order.
QStringList describe(const core::SubtitleTable& cues)
{
    QStringList texts;
    for (const core::Cue& cue : cues)
        texts << QStringLiteral("%1:%2").arg(cue.TimeIn).arg(core::textsOf(cue.lines).join(QLatin1Char('/')));
    return texts;
}

}  // namespace

class CueTableTest : public QObject {
    Q_OBJECT
private slots:
    void linesComeBackAsGiven_data();
    void linesComeBackAsGiven();
    void builderTakesUtf8();
    void copiesOutliveTheirThread();
    void sortByStart_data();
    void sortByStart();
};

void CueTableTest::linesComeBackAsGiven_data()
{
    QTest::addColumn<QVector<Line>>("lines");
    QTest::addColumn<QStringList>("oneSpans");  // the text of each line's one span, "-" for a line that has none
    QTest::newRow("none") << QVector<Line>{} << QStringList{};
    QTest::newRow("plain") << QVector<Line>{core::plainLine(QStringLiteral("Café & crème"))}
                           << QStringList{QStringLiteral("Café & crème")};
    QTest::newRow("styles") << QVector<Line>{{span(QStringLiteral("a"), true), span(QStringLiteral("b"), false, true, true)},
                                             {span(QStringLiteral("c"), false, false, false, QStringLiteral("FFFFFF00"))}}
                            << QStringList{QStringLiteral("-"), QStringLiteral("-")};
    QTest::newRow("one styled span") << QVector<Line>{{span(QStringLiteral("x"), true, false, true)}} << QStringList{"x"};
    QTest::newRow("empty spans and lines") << QVector<Line>{{span(QString()), span(QString(), true)}, {}, {span(QString())}}
                                           << QStringList{"-", "-", ""};
    QTest::newRow("beyond 16 bits, and lone UTF-16 halves")
        << QVector<Line>{core::plainLine(QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) + QStringLiteral("a") + QChar(0xDFFF))}
        << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) + QStringLiteral("a") + QChar(0xDFFF)};
    QTest::newRow("long lines") << QVector<Line>{core::plainLine(QString(20000, QLatin1Char('w'))),
                                                 {span(QString(300, QChar(0x00E9)), true, false, false, QString(200, QLatin1Char('F')))}}
                                << QStringList{QString(20000, QLatin1Char('w')), QStringLiteral("-")};
    QTest::newRow("three lines") << QVector<Line>{core::plainLine(QStringLiteral("1")), core::plainLine(QStringLiteral("2")),
                                                  core::plainLine(QStringLiteral("3"))}
                                 << QStringList{"1", "2", "3"};
}

void CueTableTest::linesComeBackAsGiven()
{
    QFETCH(QVector<Line>, lines);
    QFETCH(QStringList, oneSpans);
    const CueLines kept(lines);
    QCOMPARE(kept.size(), lines.size());
    QCOMPARE(kept.isEmpty(), lines.isEmpty());
    QCOMPARE(describe(kept), describe(lines));
    QCOMPARE(core::textsOf(kept), core::textsOf(lines));
    for (int i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        QCOMPARE(kept.plain(i), std::all_of(line.begin(), line.end(), [](const Span& span) { return span.plain(); }));
        const auto one = kept.oneSpan(i);
        QCOMPARE(one ? core::fromUtf8(one->utf8) : QStringLiteral("-"), oneSpans[i]);
        if (one)
            QCOMPARE((QVector<bool>{one->italic, one->bold, one->underlined}),
                     (QVector<bool>{line[0].italic, line[0].bold, line[0].underlined}));
    }

    // Appending and copying keep every line; a copy outlives the lines it was made from.
    CueLines more = kept;
    more.append(core::plainLine(QStringLiteral("last")));
    QCOMPARE(describe(more), describe(lines) << QStringLiteral("<>last</>"));
    QCOMPARE(describe(kept), describe(lines));
    CueLines copy;
    {
        const CueLines temporary(lines);
        copy = temporary;
    }
    QCOMPARE(describe(copy), describe(lines));
}

void CueTableTest::builderTakesUtf8()
{
    CueLines::Builder builder;
    builder.appendUtf8("caf\xC3\xA9");
    builder.append({span(QStringLiteral("styled"), true)});
    QCOMPARE(builder.size(), 2);
    const CueLines first = builder.lines();
    builder.clear();
    QVERIFY(builder.isEmpty());
    builder.appendUtf8("again");
    QCOMPARE(core::textsOf(first), (QStringList{QString::fromUtf8("café"), QStringLiteral("styled")}));
    QCOMPARE(core::textsOf(builder.lines()), QStringList{QStringLiteral("again")});
    QCOMPARE(core::fromUtf8(core::utf8(QStringLiteral("a") + QChar(0xDC00))), QStringLiteral("a") + QChar(0xDC00));
}

// Lines made on a thread that has ended, as a job's worker thread does, stay readable.
void CueTableTest::copiesOutliveTheirThread()
{
    QVector<CueLines> made;
    std::thread worker([&made] {
        for (int i = 0; i < 5000; ++i)
            made.append(CueLines{core::plainLine(QString::number(i))});
    });
    worker.join();
    QCOMPARE(core::textsOf(made[4999]), QStringList{QStringLiteral("4999")});
    QCOMPARE(core::textsOf(made.first()), QStringList{QStringLiteral("0")});
}

void CueTableTest::sortByStart_data()
{
    QTest::addColumn<QVector<qint64>>("starts");
    QTest::addColumn<bool>("changed");
    QTest::newRow("in order") << QVector<qint64>{1, 2, 2, 5} << false;
    QTest::newRow("one out of order") << QVector<qint64>{1, 3, 2, 4} << true;
    QTest::newRow("runs, ties kept in order") << QVector<qint64>{5, 6, 7, 1, 2, 6, 9, 0, 6, 6} << true;
    QTest::newRow("odd number of runs") << QVector<qint64>{3, 2, 1} << true;
}

void CueTableTest::sortByStart()
{
    QFETCH(QVector<qint64>, starts);
    QFETCH(bool, changed);
    core::SubtitleTable cues;
    for (int i = 0; i < starts.size(); ++i)
        cues.append({starts[i], starts[i] + 1, {core::plainLine(QString::number(i))}});
    core::SubtitleTable expected = cues;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const core::Cue& a, const core::Cue& b) { return a.TimeIn < b.TimeIn; });
    QCOMPARE(core::sortByStart(cues), changed);
    QCOMPARE(describe(cues), describe(expected));
}

QTEST_GUILESS_MAIN(CueTableTest)
#include "tst_cueTable.moc"
