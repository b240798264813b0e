// The common frame every answer of the service passes before its handler sees it.
#include "reader/shell/ServiceAnswerFrame.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class ServiceAnswerFrameTest : public readertest::ReaderTest
{
};

TEST_F(ServiceAnswerFrameTest, WhatBecomesOfEachKindOfAnswer)
{
    using namespace ServiceRequests;
    // Of the three signal counts, a row sets exactly one to 1 when passes is false and none when
    // it is true: a stopped answer is explained by one signal, a passed one by its return value
    // alone.
    const struct
    {
        const char *name;
        const ServiceRequest &request;
        QByteArray data;
        bool passes;
        bool accepted;
        int noAnswer, errorPage, refused;
        QString shown; // the text of the box or tip; empty: none
    } cases[] = {
        {"nothing came", UploadMarks, "", false, false, 1, 0, 0, ""},
        {"an error page", UploadMarks, R"({"code":1,"text":"<html>oops</html>"})", false, false, 0, 1, 0,
         "服务器返回了错误页面，请稍后再试"},
        {"a refusal", ReturnBooks, R"({"code":-1,"text":"refused"})", false, false, 0, 0, 1, "refused"},
        {"a refusal without text", ReturnBooks, R"({"code":0})", false, false, 0, 0, 1, "未获得内容"},
        {"a refusal the request handles", DeleteMarks, R"({"code":-1,"text":"gone"})", true, false, 0, 0, 0, ""},
        {"a success", UploadMarks, R"({"code":1,"createtime":"t"})", true, true, 0, 0, 0, ""},
        {"a renewal", EditBook, R"({"code":1,"text":"ok","renewsuccess":true})", true, true, 0, 0, 0, "ok"},
        {"the shelf interface", ShelfSync, R"({"rc":1,"code":0})", true, true, 0, 0, 0, ""},
    };
    for (const auto &c : cases)
    {
        // The prompter is shared by the rows, so texts left by an earlier row would be joined into
        // this one's and fail the comparison with shown.
        prompter().clear();
        // A new frame with new spies for each row lets the counts start from zero. The spies must
        // be connected before read, which emits while it runs.
        ServiceAnswerFrame frame(nullptr);
        QSignalSpy noAnswer(&frame, &ServiceAnswerFrame::noAnswer);
        QSignalSpy errorPage(&frame, &ServiceAnswerFrame::errorPage);
        QSignalSpy refused(&frame, &ServiceAnswerFrame::refused);
        QSignalSpy answered(&frame, &ServiceAnswerFrame::answered);
        const auto answer = frame.read(c.request, c.data, "batch-1");
        EXPECT_EQ(answer.has_value(), c.passes) << c.name;
        if (answer)
        {
            EXPECT_EQ(answer->context, "batch-1") << c.name;
            // A passed answer may still carry a failure: the DeleteMarks row returns an answer
            // whose status is not 1. The ShelfSync row must get status 1 with its rc of 1,
            // although its code is 0.
            EXPECT_EQ(answer->status == 1, c.accepted) << c.name;
        }
        EXPECT_EQ(noAnswer.count(), c.noAnswer) << c.name;
        EXPECT_EQ(errorPage.count(), c.errorPage) << c.name;
        EXPECT_EQ(refused.count(), c.refused) << c.name;
        // Announced once even when read returns nothing. ASSERT stops here because first() below
        // needs an entry.
        ASSERT_EQ(answered.count(), 1) << c.name;
        EXPECT_EQ(answered.first().at(0).toByteArray(), "batch-1") << c.name;
        EXPECT_EQ(answered.first().at(1).toBool(), c.accepted) << c.name;
        EXPECT_EQ(prompter().texts().join('|'), c.shown) << c.name;
    }
}

TEST_F(ServiceAnswerFrameTest, AnAnswerWithoutContextIsNotAnnounced)
{
    ServiceAnswerFrame frame(nullptr);
    QSignalSpy answered(&frame, &ServiceAnswerFrame::answered);
    // An empty context silences answered for a success and for an empty reply alike, while the
    // returned value still tells the two apart.
    EXPECT_TRUE(frame.read(ServiceRequests::UploadMarks, R"({"code":1})", QByteArray()).has_value());
    EXPECT_FALSE(frame.read(ServiceRequests::UploadMarks, QByteArray(), QByteArray()).has_value());
    EXPECT_EQ(answered.count(), 0);
}

} // namespace
