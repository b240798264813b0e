/*
 * Holds what does not depend on the database engine: reading a single value through the virtual
 * Query, wording the last failure for the person, and folding names for comparison.
 */
#include "service/forms/FormsDatabase.h"

#include <algorithm>
#include <string>

namespace formsservice
{
std::optional<std::string> FormsDatabase::Scalar(const std::string &sql, const BoundValues &values,
                                                 StatementOrigin origin)
{
    QueryResult result;
    if (!Query(sql, values, result, origin) || result.rows.empty() || result.rows.front().empty())
        return std::nullopt;
    // A NULL comes back as an empty text, so nullopt means a failed query or no value at all.
    return result.rows.front().front().value_or(std::string());
}

std::string FailureForPerson(const FormsDatabase &database)
{
    switch (database.LastFailure())
    {
    case DatabaseFailure::NotAllowed:
        return database.LastError();
    case DatabaseFailure::Conflict:
        return "要保存的值不符合表的规定（例如主键重复或必填的字段为空），没有保存";
    case DatabaseFailure::Busy:
        return "数据库正忙，这次没有完成；请稍后再试";
    case DatabaseFailure::Storage:
        return "服务器上的数据库写不进去（可能磁盘已满），这次没有保存；请稍后再试";
    case DatabaseFailure::OverTime:
        // Rounds up to whole seconds: 1500 ms reads as 2, and 1 ms as 1 rather than 0.
        return "这次的语句运行超过了 " + std::to_string((database.Limits().time.count() + 999) / 1000) +
               " 秒的限制，已被停止，什么也没有改；请缩小范围后再试";
    case DatabaseFailure::OverSize:
        return "查询的结果超过了 " + std::to_string(database.Limits().resultBytes >> 20) +
               " MB 的限制，已被放弃；请缩小查询范围";
    case DatabaseFailure::Unreachable:
        return "暂时连不上数据库，请稍后再试";
    case DatabaseFailure::Interrupted:
        return "与数据库的连接中断了，不知道这次修改是否已经保存；请稍后刷新后查看";
    // Refused ends here, as does None.
    default:
        return "数据库没有执行这条语句：语句有错，或者用到了不存在的表或字段";
    }
}

std::string LowerName(std::string name)
{
    // Bytes from 0x80 up stay as they are, so UTF-8 characters outside ASCII are not broken.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return name;
}
} // namespace formsservice
