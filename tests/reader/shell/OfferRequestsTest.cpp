/*
 * Compares request bodies built by OfferRequests with literal byte strings, which pins the field
 * order and the spelling of the keys as well as the values.
 */
#include "reader/shell/OfferRequests.h"

#include <gtest/gtest.h>

namespace
{

TEST(OfferRequestsTest, BodiesAsTheServiceReadsThem)
{
    const struct
    {
        QByteArray body;
        QByteArray expected;
    } cases[] = {
        {OfferRequests::recommendBody("t", "b1", QStringLiteral("需要"), "123"),
         "SessionId=t&BookId=b1&Content=%E9%9C%80%E8%A6%81&Condition=EBookRecommend&RDPhone=123"},
        {OfferRequests::nonBorrowBody("b1", "2.0", "wifi", "t"),
         "BookId=b1&version=2.0&systemtype=app&devicetype=Windows&networktype=wifi&SessionId=t"},
        {OfferRequests::pdaTipsBody("i 7"), "pinstruid=i%207"},
        {OfferRequests::onlineBorrowBody("t", "b1"), "SessionId=t&BookId=b1&Condition=Borrow"},
        {OfferRequests::readingFinishedBody("t", "b1"), "Token=t&BookId=b1"},
    };
    // Values are percent-encoded as UTF-8 while separators stay bare: "i 7" must give "i%207".
    for (const auto &c : cases)
        EXPECT_EQ(c.body, c.expected);
}

} // namespace
