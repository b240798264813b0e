// One policy, two kinds of callers: the folders pages may read and the folders program flows may use are
// separate lists, and neither widens the other.

#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(LocalAccessPolicyTest, PagesAndFlowsEachKeepToTheirOwnFolders)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string pages = temporary.path().toStdString() + "/pages";
    const std::string flows = temporary.path().toStdString() + "/flows";
    CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    policy.SetFileRoots({pages});
    policy.SetFlowFolders({flows});
    struct Case
    {
        std::string path;
        bool pageMayRead;
        bool flowMayUse;
    };
    const Case cases[] = {
        {pages + "/a.txt", true, false},
        {flows + "/a.txt", false, true},
        {flows + "/../pages/a.txt", true, false},
        {pages + "/../flows/a.txt", false, true},
        {temporary.path().toStdString() + "/a.txt", false, false},
    };
    for (const Case &one : cases)
    {
        SCOPED_TRACE(one.path);
        std::string reason;
        EXPECT_EQ(policy.AllowsFile(one.path), one.pageMayRead);
        EXPECT_EQ(policy.IsPathAllowed(one.path, reason), one.flowMayUse) << reason;
        EXPECT_EQ(reason.empty(), one.flowMayUse);
    }
    policy.SetFileRoots({});
    policy.SetFlowFolders({});
    EXPECT_FALSE(policy.AllowsFile(pages + "/a.txt"));
}
} // namespace
