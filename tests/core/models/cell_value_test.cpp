/*
 * Checks how a table cell holds its value, from plain numbers to long texts and cells that also
 * carry the XML they came from. One table of sample cells feeds a set of lifetime tests, which
 * copy, move, assign and shift each kind and pass the result to expectAsMade(). Separate tests
 * cover equality, texts taken out of a cell, the replacing of origins and copying from several
 * threads. Much of this is about ownership: copies share an origin, and neither a dying source nor
 * a changed string may disturb another holder.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QTimeZone>

#include "core/models/cell_value.h"

using namespace vorda;

namespace {

// Each call allocates a new origin, so two calls with the same XML give different addresses. Tests
// that compare origins by address must keep and reuse one result.
std::shared_ptr<const CellOrigin> origin(const char* xml)
{
    return std::make_shared<const CellOrigin>(CellOrigin{QByteArray(xml)});
}

// Carries no offset of its own, unlike the zoned value below, which shows the same clock time at
// seven hours east of UTC.
const QDateTime kWallClock(QDate(2024, 1, 15), QTime(10, 30));
// an offset from UTC keeps its data outside the cell (not the short form)
const QDateTime kZoned(QDate(2024, 1, 15), QTime(10, 30), QTimeZone(7 * 3600));

// A sample cell with what a reader must see in it. The cell is given as a function rather than a
// value, so that each test builds it afresh and the text really arrives in the way the row
// describes. The label ends up in the test name and must be unique.
struct KindCase {
    const char* label;
    std::function<CellValue()> make;
    CellValue::Kind kind;
    QString text;
    bool hasOrigin;
};

const QString kLong(5000, QLatin1Char('x'));

// A single cell that lives until the program ends. Attaching an origin to it has to work on a
// copy, because the cell itself is constant and is used again by later calls.
const CellValue& heldCell()
{
    static const CellValue cell = CellValue::text(QString::fromLatin1("Surabaya"));
    return cell;
}

// Texts are stored by how they arrive: made for the cell, held elsewhere too,
// static, or long.
const std::vector<KindCase>& kindCases()
{
    // Being static, it can be used by the lambdas without a capture, and it keeps a second
    // reference to the characters for as long as the cells exist.
    static const QString held = QString::fromLatin1("Medan");
    // Two rows are easily misread. An empty text with its own origin has the kind Empty and yet
    // reports an origin, so the kind alone does not tell whether one is there. The zoned date
    // prints its own clock time, 10:30, with no conversion to UTC and no offset.
    static const std::vector<KindCase> cases = {
        {"empty", [] { return CellValue(); }, CellValue::Kind::Empty, QString(), false},
        {"made_text", [] { return CellValue::text(QString::number(1234567)); }, CellValue::Kind::Text,
         QStringLiteral("1234567"), false},
        {"held_text", [] { return CellValue::text(held); }, CellValue::Kind::Text, QStringLiteral("Medan"), false},
        {"literal_text", [] { return CellValue::text(QStringLiteral("Jakarta")); }, CellValue::Kind::Text,
         QStringLiteral("Jakarta"), false},
        {"long_text", [] { return CellValue::text(QString(5000, QLatin1Char('x'))); }, CellValue::Kind::Text, kLong, false},
        {"rich_text", [] { return CellValue::richText(QString::fromLatin1("ab")); }, CellValue::Kind::RichText,
         QStringLiteral("ab"), false},
        {"empty_rich_text", [] { return CellValue::richText(QString()); }, CellValue::Kind::RichText, QString(), false},
        {"integer", [] { return CellValue::integer(-42); }, CellValue::Kind::Integer, QStringLiteral("-42"), false},
        {"real", [] { return CellValue::real(2.5); }, CellValue::Kind::Real, QStringLiteral("2.5"), false},
        {"boolean", [] { return CellValue::boolean(true); }, CellValue::Kind::Boolean, QStringLiteral("true"), false},
        {"date_time", [] { return CellValue::dateTime(kWallClock); }, CellValue::Kind::DateTime,
         QStringLiteral("2024-01-15 10:30:00.000"), false},
        {"zoned_date_time", [] { return CellValue::dateTime(kZoned); }, CellValue::Kind::DateTime,
         QStringLiteral("2024-01-15 10:30:00.000"), false},
        {"text_with_origin",
         [] { return CellValue::withOrigin(CellValue::text(QString::fromLatin1("B")), origin("><f>A1</f>")); },
         CellValue::Kind::Text, QStringLiteral("B"), true},
        {"rich_text_with_origin",
         [] { return CellValue::withOrigin(CellValue::richText(QString::fromLatin1("ab")), origin("><f>A1</f>")); },
         CellValue::Kind::RichText, QStringLiteral("ab"), true},
        {"held_text_with_origin", [] { return CellValue::withOrigin(CellValue::text(held), origin("><f>A1</f>")); },
         CellValue::Kind::Text, QStringLiteral("Medan"), true},
        {"copied_cell_with_origin", [] { return CellValue::withOrigin(heldCell(), origin("><f>A1</f>")); },
         CellValue::Kind::Text, QStringLiteral("Surabaya"), true},
        {"long_text_with_origin",
         [] { return CellValue::withOrigin(CellValue::text(QString(5000, QLatin1Char('x'))), origin("><f>A1</f>")); },
         CellValue::Kind::Text, kLong, true},
        {"integer_with_origin", [] { return CellValue::withOrigin(CellValue::integer(4), origin("><f>A2*2</f>")); },
         CellValue::Kind::Integer, QStringLiteral("4"), true},
        {"date_time_with_origin", [] { return CellValue::withOrigin(CellValue::dateTime(kZoned), origin("><v>1</v>")); },
         CellValue::Kind::DateTime, QStringLiteral("2024-01-15 10:30:00.000"), true},
        {"text_with_its_own_origin",
         [] { return CellValue::textWithOrigin(QString::fromLatin1("2024-01-15 10:30:00"), " s=\"2\"><v>45306.4375</v>", true); },
         CellValue::Kind::Text, QStringLiteral("2024-01-15 10:30:00"), true},
        {"long_text_with_its_own_origin",
         [] { return CellValue::textWithOrigin(QString(5000, QLatin1Char('x')), "><v>1</v>", true); }, CellValue::Kind::Text,
         kLong, true},
        {"empty_text_with_its_own_origin", [] { return CellValue::textWithOrigin(QString(), "><v>1</v>", true); },
         CellValue::Kind::Empty, QString(), true},
    };
    return cases;
}

// Everything a reader of the cell can see, against the row's expectations.
void expectAsMade(const CellValue& cell, const KindCase& c, const CellOrigin* expectedOrigin)
{
    EXPECT_EQ(cell.kind(), c.kind);
    EXPECT_EQ(cell.toText(), c.text);
    // Compared by address: a copy must share the very origin of its source, not hold an equal one.
    EXPECT_EQ(cell.origin(), expectedOrigin);
    // The freshly made cell has another origin object, so this also relies on equality leaving
    // origins out.
    EXPECT_EQ(cell, c.make());
    if (c.kind == CellValue::Kind::Text || c.kind == CellValue::Kind::RichText) {
        EXPECT_EQ(cell.textValue(), c.text);
    }
    if (c.kind == CellValue::Kind::Integer) {
        // The expected number is read back from the expected text, so "-42" stands for -42 and the
        // table needs no separate column for it.
        EXPECT_EQ(cell.integerValue(), c.text.toLongLong());
    }
    if (c.kind == CellValue::Kind::DateTime) {
        EXPECT_EQ(cell.dateTimeValue(), c.make().dateTimeValue());
        // Two date-times are equal when they mean the same instant, even with different offsets.
        // The offset is therefore checked on its own, or losing it would go unnoticed.
        EXPECT_EQ(cell.dateTimeValue().offsetFromUtc(), c.make().dateTimeValue().offsetFromUtc());
    }
}

class CellLifetime : public ::testing::TestWithParam<KindCase> {};

// The source and a second copy are destroyed at the end of the inner block. The outer copy must
// then be intact by itself, which fails if a copy merely borrows the source's data.
TEST_P(CellLifetime, CopiesOutliveTheirSource)
{
    const KindCase& c = GetParam();
    CellValue copy;
    // A plain pointer that owns nothing; it serves only for comparing addresses.
    const CellOrigin* kept = nullptr;
    {
        const CellValue source = c.make();
        kept = source.origin();
        EXPECT_EQ(kept != nullptr, c.hasOrigin);
        copy = source;
        const CellValue constructed(source);
        expectAsMade(constructed, c, kept);
    }
    expectAsMade(copy, c, kept);
}

// Assigns the sample over each row of the table, its own kind included, by copy and by move. The
// target must let go of what it held before and take on the new value, whichever way each of the
// two is stored.
TEST_P(CellLifetime, AssignmentOverEveryOtherKind)
{
    const KindCase& c = GetParam();
    const CellValue source = c.make();
    for (const KindCase& other : kindCases()) {
        SCOPED_TRACE(other.label);
        CellValue copied = other.make();
        copied = source;
        expectAsMade(copied, c, source.origin());
        CellValue moved = other.make();
        // The move takes from a copy, so the constant source stays available for the next row.
        CellValue temporary = source;
        moved = std::move(temporary);
        expectAsMade(moved, c, source.origin());
        EXPECT_TRUE(temporary.isEmpty());
    }
    // After all those rounds the source must be unchanged: overwriting or emptying cells that
    // shared its data may not reach it.
    expectAsMade(source, c, source.origin());
}

// A moved-from cell is more than merely valid here: it must be empty, with no origin, and accept a
// new value. The origin itself travels with the value and keeps its address.
TEST_P(CellLifetime, MovedFromCellIsEmptyAndReusable)
{
    const KindCase& c = GetParam();
    CellValue source = c.make();
    const CellOrigin* kept = source.origin();
    const CellValue moved(std::move(source));
    expectAsMade(moved, c, kept);
    // Reading after the move is intended, since the empty state is part of what the cell promises.
    EXPECT_TRUE(source.isEmpty());
    EXPECT_TRUE(source.isBlank());
    EXPECT_EQ(source.origin(), nullptr);
    EXPECT_EQ(source.toText(), QString());
    source = moved;
    expectAsMade(source, c, kept);
}

TEST_P(CellLifetime, SelfAssignmentKeepsTheValue)
{
    const KindCase& c = GetParam();
    CellValue cell = c.make();
    const CellOrigin* kept = cell.origin();
    // The reference makes both sides the same object without writing it out, which compilers tend
    // to warn about.
    CellValue& alias = cell;
    cell = alias;
    expectAsMade(cell, c, kept);
    // Moving a cell onto itself must keep the value, although an ordinary move empties its source.
    // Releasing the target before looking at the source would lose it.
    cell = std::move(alias);
    expectAsMade(cell, c, kept);
}

// Rows grow, shift and shrink by moving cells in bulk.
TEST_P(CellLifetime, SurvivesRowsGrowingAndShifting)
{
    const KindCase& c = GetParam();
    const CellValue source = c.make();
    Row row;
    // Leaves 200 cells: 100 copies of the sample in front, followed by the integers 0 to 99 in
    // order.
    for (int i = 0; i < 100; ++i) {
        row.prepend(source);
        row.append(CellValue::integer(i));
    }
    // The inserted text makes 201 cells. Removing the first ten leaves 191, with the text at index
    // 40 and the integer 0 at index 91, and the resize then adds 1000 empty cells at the end.
    row.insert(50, CellValue::text(QStringLiteral("middle")));
    row.remove(0, 10);
    row.resize(row.size() + 1000);
    Row shared = row; // implicitly shared list, detached below
    // Writing to one list must give it its own cells. The other list's first cell is checked in
    // the loop below and must still be the sample.
    shared[0] = CellValue::integer(-1);
    // 40 copies, the inserted text, 50 copies, then the integers
    for (qsizetype i = 0; i < 91; ++i) {
        SCOPED_TRACE(i);
        if (i == 40)
            EXPECT_EQ(row.at(i).toText(), QStringLiteral("middle"));
        else
            expectAsMade(row.at(i), c, source.origin());
    }
    // The first integer sits right behind the 91 cells checked above, so a cell lost or doubled
    // while shifting would show here.
    EXPECT_EQ(row.at(91).integerValue(), 0);
    EXPECT_TRUE(row.last().isEmpty());
    EXPECT_EQ(shared.at(1), row.at(1));
}

// The same table also supplies the targets of the assignment test, so a row added there is tried
// as a source and as a target without further work.
INSTANTIATE_TEST_SUITE_P(Cells, CellLifetime, ::testing::ValuesIn(kindCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Two cells and whether they must compare equal.
struct EqualityCase {
    const char* label;
    CellValue a;
    CellValue b;
    bool equal;
};

class CellEquality : public ::testing::TestWithParam<EqualityCase> {};

// Compared both ways round, since the answer may not depend on which cell stands on the left.
TEST_P(CellEquality, ComparesKindAndPayload)
{
    const EqualityCase& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
}

// The kind counts before the value, so integer 3 and real 3.0 differ. An empty plain text
// collapses into the empty cell, while an empty rich text remains a kind of its own. Reals are
// compared exactly, with no tolerance: 0.1 + 0.2 is slightly more than 0.3 and therefore differs,
// while 0.0 and -0.0 are equal. Origins never count, neither one against none nor two different
// ones.
INSTANTIATE_TEST_SUITE_P(Cells, CellEquality,
    ::testing::Values(
        EqualityCase{"integer_and_real", CellValue::integer(3), CellValue::real(3.0), false},
        EqualityCase{"text_and_integer", CellValue::text(QStringLiteral("3")), CellValue::integer(3), false},
        EqualityCase{"boolean_and_integer", CellValue::boolean(true), CellValue::integer(1), false},
        EqualityCase{"false_and_empty", CellValue::boolean(false), CellValue(), false},
        EqualityCase{"zero_and_empty", CellValue::integer(0), CellValue(), false},
        EqualityCase{"text_and_rich_text", CellValue::text(QStringLiteral("ab")), CellValue::richText(QStringLiteral("ab")),
                     false},
        EqualityCase{"empty_text_is_empty", CellValue::text(QString()), CellValue(), true},
        EqualityCase{"empty_rich_text_is_not_empty", CellValue::richText(QString()), CellValue(), false},
        EqualityCase{"texts_made_apart", CellValue::text(QStringLiteral("Bandung")),
                     CellValue::text(QStringLiteral("Band") + QStringLiteral("ung")), true},
        EqualityCase{"different_texts", CellValue::text(QStringLiteral("Bandung")), CellValue::text(QStringLiteral("bandung")),
                     false},
        EqualityCase{"signed_zeros", CellValue::real(0.0), CellValue::real(-0.0), true},
        EqualityCase{"different_reals", CellValue::real(0.1 + 0.2), CellValue::real(0.3), false},
        EqualityCase{"same_date_time", CellValue::dateTime(kWallClock), CellValue::dateTime(kWallClock), true},
        EqualityCase{"date_times_a_millisecond_apart", CellValue::dateTime(kWallClock),
                     CellValue::dateTime(kWallClock.addMSecs(1)), false},
        EqualityCase{"origin_and_bare", CellValue::withOrigin(CellValue::integer(4), origin("><f>A2*2</f>")),
                     CellValue::integer(4), true},
        EqualityCase{"two_origins", CellValue::withOrigin(CellValue::text(QStringLiteral("x")), origin("><f>A1</f>")),
                     CellValue::withOrigin(CellValue::text(QStringLiteral("x")), origin("><f>B1</f>")), true},
        EqualityCase{"origin_and_other_kind", CellValue::withOrigin(CellValue::integer(4), origin("><f>A2*2</f>")),
                     CellValue::real(4.0), false},
        EqualityCase{"origin_and_other_text", CellValue::withOrigin(CellValue::text(QStringLiteral("x")), origin("><f>A1</f>")),
                     CellValue::text(QStringLiteral("y")), false}),
    [](const auto& info) { return std::string(info.param.label); });

// A text taken out of a cell is an ordinary string: it outlives the cell and
// can be changed without touching other cells.
TEST(CellValue, TextTakenOutOutlivesTheCell)
{
    QString taken;
    QString sibling;
    {
        const CellValue cell = CellValue::text(QString::fromLatin1("Surabaya"));
        // Two cells with the same text, each of which gives away a string below; changing one
        // string must show neither in the cells nor in the other string.
        const CellValue copy = cell;
        taken = cell.textValue();
        sibling = copy.textValue();
        sibling.prepend(QLatin1String("Kota "));
        EXPECT_EQ(cell.textValue(), QStringLiteral("Surabaya"));
    }
    EXPECT_EQ(taken, QStringLiteral("Surabaya"));
    // Both cells are gone by now. Growing the string at the front and at the end shows that it
    // does not depend on them.
    taken.prepend(QLatin1String("Kota "));
    taken.append(QString(100, QLatin1Char('!')));
    EXPECT_EQ(taken, QStringLiteral("Kota Surabaya") + QString(100, QLatin1Char('!')));
    EXPECT_EQ(sibling, QStringLiteral("Kota Surabaya"));
}

// The origin's bytes lie in the block of the text's characters, before them:
// a text taken out and grown at either end, while the cell lives or after,
// never reaches them, and the characters end in their terminator.
TEST(CellValue, OwnOriginKeepsItsBytesWhateverTheTextTakenOutDoes)
{
    // an odd and an even count of bytes, the first leaving a byte unused before the characters
    for (const QByteArray& xml : {QByteArray(" s=\"2\"><v>45306.4375</v>"), QByteArray(" s=\"3\"><v>44946.12175925926</v>")}) {
        SCOPED_TRACE(xml.toStdString());
        QString taken;
        {
            const CellValue cell = CellValue::textWithOrigin(QString::fromLatin1("2024-01-15T10:30:00.000"), xml.toStdString(), true);
            const CellValue copy = cell;
            taken = copy.textValue();
            // Growth at the front is the critical direction, because the origin's bytes lie just
            // before the characters. Forty characters are enough to overwrite them if the string
            // took that space for its own spare room.
            taken.prepend(QString(40, QLatin1Char('<')));
            taken.append(QString(40, QLatin1Char('!')));
            // Stops the test here on a null origin, as the next lines dereference it.
            ASSERT_NE(cell.origin(), nullptr);
            EXPECT_EQ(cell.origin()->xml, xml);
            EXPECT_TRUE(cell.origin()->date);
            EXPECT_EQ(cell.textValue(), QStringLiteral("2024-01-15T10:30:00.000"));
            // The index equals the length, so this reads the position just past the last
            // character, where the terminator has to be.
            EXPECT_EQ(cell.textValue().utf16()[cell.textValue().size()], u'\0');
            // Taken anew from the unchanged cell, so that this string leaves the block with the
            // original text and is grown only after both cells have been destroyed.
            taken = cell.textValue();
        }
        taken.prepend(QLatin1Char('>'));
        taken.append(QString(40, QLatin1Char('?')));
        EXPECT_EQ(taken, QStringLiteral(">2024-01-15T10:30:00.000") + QString(40, QLatin1Char('?')));
    }

    const auto other = origin("><f>A1</f>");
    const CellValue replaced = CellValue::withOrigin(CellValue::textWithOrigin(QString::fromLatin1("y"), "><v>1</v>", true), other);
    // An origin attached later wins over the one stored with the text, and the cell then hands out
    // exactly the object it was given.
    EXPECT_EQ(replaced.origin(), other.get());
    EXPECT_EQ(replaced.textValue(), QStringLiteral("y"));
}

TEST(CellValue, OriginIsReplacedNeverStacked)
{
    const auto first = origin("><f>A1</f>");
    const auto second = origin("><f>B1</f>");
    const CellValue once = CellValue::withOrigin(CellValue::text(QStringLiteral("x")), first);
    // Passing no origin leaves the existing one in place; it does not clear it.
    EXPECT_EQ(CellValue::withOrigin(once, nullptr).origin(), first.get());

    // Works on a copy: the new cell reports the second origin, while the cell it was made from
    // keeps the first.
    const CellValue twice = CellValue::withOrigin(once, second);
    EXPECT_EQ(twice.origin(), second.get());
    EXPECT_EQ(twice.kind(), CellValue::Kind::Text);
    EXPECT_EQ(twice.textValue(), QStringLiteral("x"));
    EXPECT_EQ(once.origin(), first.get());

    // The same replacement on a temporary cell, whose contents may be taken over instead of
    // copied.
    const CellValue moved = CellValue::withOrigin(CellValue::withOrigin(CellValue::text(QString::fromLatin1("y")), first), second);
    EXPECT_EQ(moved.origin(), second.get());
    EXPECT_EQ(moved.textValue(), QStringLiteral("y"));
}

// Asking for the wrong kind converts nothing. The text "7" gives the integer 0, not 7, and the
// integer 7 gives an empty text, so callers must look at the kind first to tell a real zero from a
// mismatch.
TEST(CellValue, PayloadOfAnotherKindIsTheNeutralValue)
{
    const CellValue text = CellValue::withOrigin(CellValue::text(QStringLiteral("7")), origin("><f>A1</f>"));
    EXPECT_EQ(text.integerValue(), 0);
    EXPECT_EQ(text.realValue(), 0.0);
    EXPECT_FALSE(text.booleanValue());
    EXPECT_FALSE(text.dateTimeValue().isValid());
    EXPECT_TRUE(CellValue::integer(7).textValue().isEmpty());
    EXPECT_TRUE(CellValue::dateTime(kWallClock).textValue().isEmpty());
}

// Cells of one table are copied by several workers at once (joins, appends,
// sheets decoded in parallel): the last copy standing must still be intact.
TEST(CellValue, ConcurrentCopiesOfOneCell)
{
    const QString name = QStringLiteral("Pelanggan 12345");
    // The first two entries hold text and the last two a date with an offset. The final loop
    // relies on this order.
    const std::vector<CellValue> originals = {
        CellValue::richText(QString::fromLatin1("Pelanggan 12345")),
        CellValue::withOrigin(CellValue::text(QString::fromLatin1("Pelanggan 12345")), origin("><f>A1</f>")),
        CellValue::withOrigin(CellValue::dateTime(kZoned), origin("><v>1</v>")),
        CellValue::dateTime(kZoned),
    };
    std::vector<CellValue> survivors;
    {
        // This working copy ends with the inner block, so the survivors are checked after the
        // cells they were copied from are gone.
        std::vector<CellValue> shared = originals;
        constexpr int kThreads = 8;
        // One slot for each thread, sized in advance. A thread writes only to its own slot and
        // nothing resizes the outer list, so no lock is needed.
        std::vector<std::vector<CellValue>> kept(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The shared lists are captured by reference and must outlive the threads, which the
            // joins ensure. The index is captured by value, because the loop goes on changing it.
            threads.emplace_back([&shared, &kept, t] {
                std::vector<CellValue> mine;
                for (int round = 0; round < 2000; ++round) {
                    for (const CellValue& cell : shared)
                        mine.push_back(cell);
                    // Dropping old copies makes releases run alongside copies in the other
                    // threads. Each round adds 4 cells, so the list reaches 304 after 76 rounds,
                    // falls to 104, and is cut again every 50 rounds. After 2000 rounds 200 cells
                    // remain.
                    if (mine.size() > 300)
                        mine.erase(mine.begin(), mine.begin() + 200);
                    // Moves the last cell out and copies it back, so moving and refilling an
                    // emptied cell are exercised too. The extra holder disappears at the end of
                    // the round.
                    CellValue moved = std::move(mine.back());
                    mine.back() = moved;
                }
                kept[std::size_t(t)] = std::move(mine);
            });
        }
        // All threads must have ended before their slots are read and before the shared cells go
        // out of scope.
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& mine : kept)
            survivors.insert(survivors.end(), mine.begin(), mine.end());
    }
    // Guards the loop below, which would pass without checking anything if no cell had been kept.
    ASSERT_FALSE(survivors.empty());
    for (const CellValue& cell : survivors) {
        // The checks stop at the first bad cell; eight threads leave 1600 cells, and one shared
        // fault could otherwise be reported for many of them.
        ASSERT_NE(cell.kind(), CellValue::Kind::Empty);
        ASSERT_EQ(cell.toText(), cell.kind() == CellValue::Kind::DateTime ? QStringLiteral("2024-01-15 10:30:00.000") : name);
    }
    // The originals were copied and released by all threads at once and must be unharmed as well.
    // Indexes 2 and 3 are the dates.
    for (std::size_t i = 0; i < originals.size(); ++i)
        EXPECT_EQ(originals[i].toText(), i >= 2 ? QStringLiteral("2024-01-15 10:30:00.000") : name);
}

} // namespace
