/*
 * Keeps numbered sequences as rows of SYSTEM_SEQUENCE3. NextSequenceValue takes a number inside
 * its own transaction, while CreateSequence and UpdateSequence share WriteSequence, which looks
 * the name up and then inserts or updates. Names and numbers are passed as statement parameters.
 * Failures are stored on the database object first and then leave through ThrowError.
 */
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

constexpr int kSequenceNameId = 3080;
constexpr int kMinValueId = 3035;
constexpr int kMaxValueId = 3036;
constexpr int kNextValueId = 3083;
constexpr int kIncrementById = 3082;
constexpr int kCycleTypeId = 3081;

// Measures with a null buffer first, then prints. "ab" in the format "%s!" measures 3, needs 4
// bytes with the closing zero, and is cut back to 3. A format with one %s ignores the second text.
std::string FormatText(const char *format, const std::string &first, const std::string &second = std::string())
{
    int size = std::snprintf(nullptr, 0, format, first.c_str(), second.c_str());
    std::string text((size_t)size + 1, '\0');
    std::snprintf(text.data(), text.size(), format, first.c_str(), second.c_str());
    text.resize((size_t)size);
    return text;
}

std::int64_t CountOf(const std::string &text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

std::int32_t COdbcDatabase::NextSequenceValue(const std::string &name, std::int32_t &value)
{
    RefPtr<COdbcTransaction> transaction = RefPtr<COdbcTransaction>::Adopt(BeginTrans());
    std::int32_t result = -1;
    try
    {
        // Updating before reading makes the row belong to this transaction where the database
        // locks changed rows until commit, so two callers do not get the same number. Any count
        // but 1 is treated as a missing sequence.
        std::int32_t rows =
            ExecuteWithValues("UPDATE SYSTEM_SEQUENCE3 SET NEXTVALUE=NEXTVALUE+INCREMENTBY WHERE SEQNAME=?", {name});
        if (rows != 1)
            throw CThrow(-1, FormatText("序列 %s 不存在", name));
        std::string text;
        // Subtracting the increment gives the number from before the update. With NEXTVALUE 10 and
        // INCREMENTBY 5 the row becomes 15 and the caller gets 10; the next call gets 15.
        QueryWithValues("SELECT NEXTVALUE-INCREMENTBY FROM SYSTEM_SEQUENCE3 WHERE SEQNAME=?", {name}, text);
        char *end = nullptr;
        long long read = std::strtoll(text.c_str(), &end, 10);
        // end equals the start when no digits were read. Together with the range test this keeps
        // the cast to 32 bits from changing the number.
        if (end != text.c_str() && read >= std::numeric_limits<std::int32_t>::min() &&
            read <= std::numeric_limits<std::int32_t>::max())
        {
            value = (std::int32_t)read;
            result = 0;
        }
        else
        {
            SetErrorCode(-1);
            SetErrorMessage(FormatText("序列 %s 的值不能读取", name));
        }
    }
    catch (const CThrow &error)
    {
        SetError(error);
    }
    try
    {
        if (result == 0)
            transaction->Commit();
        else
            transaction->Rollback();
    }
    catch (const CThrow &error)
    {
        SetError(error);
        // A number whose commit failed must not count as issued, so success turns into failure
        // here.
        result = -1;
    }
    // Released before ThrowError, so the transaction object is gone when the error travels on.
    transaction = nullptr;
    if (result != 0)
        ThrowError();
    return 0;
}

std::int32_t COdbcDatabase::CreateSequence(CExtendData *sequence)
{
    return WriteSequence(sequence, true);
}

std::int32_t COdbcDatabase::UpdateSequence(CExtendData *sequence)
{
    return WriteSequence(sequence, false);
}

std::int32_t COdbcDatabase::WriteSequence(CExtendData *sequence, bool create)
{
    std::string name;
    if (sequence != nullptr)
        sequence->GetString(kSequenceNameId, name);
    if (name.empty())
    {
        SetErrorCode(-1);
        SetErrorMessage("创建序列的扩展数据中必须存在要创建的序列名");
        // ThrowError has to leave the method here: a null sequence also arrives with an empty
        // name, and the lines below use the pointer.
        ThrowError();
    }
    int minimum = 1, maximum = 2147483647, next = 1, increment = 1, cycle = 0;
    sequence->GetInt(kMinValueId, minimum, 1);
    sequence->GetInt(kMaxValueId, maximum, 2147483647);
    sequence->GetInt(kNextValueId, next, 1);
    sequence->GetInt(kIncrementById, increment, 1);
    sequence->GetCharAsInt(kCycleTypeId, cycle, 0);
    // The order matches MINVALUE, MAXVALUE, NEXTVALUE, INCREMENTBY, CYCLETYPE in both statements
    // below; a change to one has to be made in all three places.
    std::vector<std::string> numbers = {std::to_string(minimum), std::to_string(maximum), std::to_string(next),
                                        std::to_string(increment), std::to_string(cycle)};
    std::string sql;
    try
    {
        std::string count;
        QueryWithValues("SELECT COUNT(*) FROM SYSTEM_SEQUENCE3 WHERE SEQNAME=?", {name}, count);
        bool exists = CountOf(count) > 0;
        // Creating a sequence that exists updates it, and updating one that does not creates it.
        create = !exists;
        std::vector<std::string> values;
        if (create)
        {
            sql = "INSERT INTO SYSTEM_SEQUENCE3 (SEQNAME,MINVALUE,MAXVALUE,NEXTVALUE,INCREMENTBY,CYCLETYPE) "
                  "VALUES(?,?,?,?,?,?)";
            // The name is the first parameter of the INSERT but the last of the UPDATE, where it
            // belongs to the WHERE clause.
            values.push_back(name);
            values.insert(values.end(), numbers.begin(), numbers.end());
        }
        else
        {
            sql = "UPDATE SYSTEM_SEQUENCE3 SET MINVALUE=?,MAXVALUE=?,NEXTVALUE=?,INCREMENTBY=?,CYCLETYPE=? "
                  "WHERE SEQNAME=?";
            values = numbers;
            values.push_back(name);
        }
        ExecuteWithValues(sql, values);
        return 0;
    }
    catch (const CThrow &error)
    {
        SetErrorCode(error.GetErrorCode());
        // An empty sql means the lookup itself failed, so its error text is passed on as it is;
        // otherwise the message names the statement that was being run.
        SetErrorMessage(sql.empty() ? error.GetErrorText()
                                    : FormatText(create ? "执行创建序列的sql （%s） 语句发生错误：%s"
                                                        : "执行更新序列的sql （%s） 语句发生错误：%s",
                                                 sql, error.GetErrorText()));
    }
    ThrowError();
    return -1;
}
