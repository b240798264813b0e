// The host's check of a record against its data dictionary: texts are counted in characters as the column
// counts them, and a value is kept as the check accepted it, without the blanks around it.

#include "forms-host/FieldRules.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Encodes text as the record holds it: GB18030 bytes, where 书 takes two bytes and the emoji four,
// so a value's byte length is not its character count.
std::string System(const QString &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text).toStdString();
}

// A lookup by name finds nothing here, so a caller reaches the fields only by index, in the order
// the constructor adds them.
class BookDictionary : public CDataDict
{
public:
    BookDictionary()
    {
        Add("TITLE", "书名", 'C', 100);
        Add("PUBLISHED", "出版日期", 'D', 0);
        Add("AVAILABLE", "在架", 'N', 0);
    }
    CExtendData *FindFieldRecord(const std::string &, int) override { return nullptr; }
    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    // The pointer is borrowed: m_fields holds the reference, so it must not outlive the
    // dictionary. An index out of range gives null.
    CExtendData *GetFieldAt(int index) override
    {
        return index >= 0 && index < GetFieldCount() ? m_fields[static_cast<std::size_t>(index)].Get() : nullptr;
    }

private:
    void Add(const char *name, const char *caption, char type, int length)
    {
        RefPtr<CExtendData> field = NewExtendDataSection(DataItem::FieldProperty);
        field->SetString(DataItem::fieldName, name);
        field->SetString(DataItem::externalName, System(QString::fromUtf8(caption)));
        field->SetChar(DataItem::fieldType, type);
        // A length of 0 leaves fieldLen unset, as for the date and the number.
        if (length > 0)
            field->SetInt(DataItem::fieldLen, length);
        m_fields.push_back(field);
    }
    std::vector<RefPtr<CExtendData>> m_fields;
};

struct Checked
{
    // Empty when the record broke no rule.
    QString broken;
    std::map<std::string, std::string> kept;
};

// Runs the check on a record held in a map. A field missing from the map is reported as absent,
// and write-backs go into kept instead of the record, so a test sees exactly which values were
// rewritten.
Checked Check(const std::map<std::string, std::string> &record)
{
    BookDictionary dictionary;
    Checked result;
    result.broken = FirstBrokenFieldRule(
        dictionary,
        [&](const std::string &field, std::string &value) {
            const auto found = record.find(field);
            if (found == record.end())
                return false;
            value = found->second;
            return true;
        },
        [&](const std::string &field, const std::string &value) { result.kept[field] = value; });
    return result;
}

TEST(FieldRulesTest, ATextIsCountedInCharactersAsTheColumnCountsThem)
{
    // Lies outside the 16-bit range, so QString stores it as two units although it is one
    // character.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case
    {
        QString title;
        QString broken;
    };
    // The second title has 99 + 1 = 100 characters but 101 UTF-16 units and 202 bytes, so counting
    // either of those would refuse it. The last has 98 + 3 = 101 characters and is refused.
    const Case cases[] = {
        {QString(99, QChar('a')) + emoji, QString()},
        {QString(99, QChar(0x4E66)) + emoji, QString()},
        {QString(100, QChar('a')) + emoji, QStringLiteral("书名最多 100 个字，现在有 101 个字")},
        {QString(98, QChar(0x4E66)) + emoji + emoji + emoji, QStringLiteral("书名最多 100 个字，现在有 101 个字")},
    };
    for (const Case &each : cases)
    {
        const Checked checked = Check({{"TITLE", System(each.title)}});
        EXPECT_EQ(checked.broken, each.broken) << each.title.size();
        EXPECT_TRUE(checked.kept.empty());
    }
}

TEST(FieldRulesTest, ValuesAreKeptAsTheCheckAcceptedThem)
{
    // The title ends in an ideographic space, which is two bytes in GB18030, so trimming ASCII
    // blanks alone would leave it behind.
    const Checked checked = Check(
        {{"TITLE", System(QStringLiteral("  儒林外史\u3000"))}, {"PUBLISHED", " 1986-12-03 "}, {"AVAILABLE", "\t1 "}});
    EXPECT_TRUE(checked.broken.isEmpty()) << checked.broken.toStdString();
    const std::map<std::string, std::string> expected = {
        {"TITLE", System(QStringLiteral("儒林外史"))}, {"PUBLISHED", "1986-12-03"}, {"AVAILABLE", "1"}};
    EXPECT_EQ(checked.kept, expected);

    // A value without blanks is not written again; a record that breaks a rule keeps every value as typed.
    EXPECT_TRUE(Check({{"TITLE", "abc"}, {"PUBLISHED", "1986-12-03"}}).kept.empty());
    // The title passes and comes before the date, yet its trimmed form is not written back,
    // because February 30 fails afterwards.
    const Checked refused = Check({{"TITLE", " abc "}, {"PUBLISHED", " 1986-02-30 "}});
    EXPECT_EQ(refused.broken, QStringLiteral("出版日期没有这一天：1986-02-30"));
    EXPECT_TRUE(refused.kept.empty());
}
} // namespace
