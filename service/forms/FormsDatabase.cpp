#include "service/forms/FormsDatabase.h"

#include <algorithm>

namespace formsservice
{
std::optional<std::string> FormsDatabase::Scalar(const std::string &sql, const BoundValues &values,
                                                 StatementOrigin origin)
{
    QueryResult result;
    if (!Query(sql, values, result, origin) || result.rows.empty() || result.rows.front().empty())
        return std::nullopt;
    return result.rows.front().front().value_or(std::string());
}

std::string FailureForPerson(const FormsDatabase &database)
{
    switch (database.LastFailure())
    {
    case DatabaseFailure::Unreachable:
        return "暂时连不上数据库，请稍后再试";
    case DatabaseFailure::Interrupted:
        return "与数据库的连接中断了，不知道这次修改是否已经保存；请稍后刷新后查看";
    default:
        return database.LastError();
    }
}

std::string LowerName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return name;
}
} // namespace formsservice
