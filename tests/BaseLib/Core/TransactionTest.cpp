/*
 * Drives transactions through commit, rollback and release, and checks which scheduled operations
 * run and in what order. A transaction carries out an operation by calling ExecOperation on its
 * target, and each target of the fixture appends one entry to a shared log. Comparing the whole
 * log checks order, repetition and argument text at once. Transactions are held by raw pointer and
 * released by hand, because the last release of one that is still new has an effect of its own.
 */
#include "BaseLib/Core/Transaction.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records "<name>:<operation>[=<argument text>]" for every operation it carries out.
class Target : public CBase
{
public:
    Target(std::string name, std::vector<std::string> *log) : m_label(std::move(name)), m_log(log) {}
    // With the label "b", operation 50011 and an argument holding 42, the entry is "b:50011=42". A
    // null argument leaves out the equals sign and the text.
    std::int32_t ExecOperation(CExtendData *argument, std::int32_t operation) override
    {
        std::string entry = m_label + ":" + std::to_string(operation);
        if (argument != nullptr)
            entry += "=" + argument->AsText();
        m_log->push_back(entry);
        return 0;
    }

private:
    std::string m_label;
    std::vector<std::string> *m_log;
};

class TransactionTest : public testing::Test
{
protected:
    void SetUp() override { InitExtendDataDictionary(); }

    // Both targets keep the address of this log, so it is declared before them: it is then built
    // before them and destroyed after them.
    std::vector<std::string> m_log;
    RefPtr<Target> m_a = MakeRef<Target>("a", &m_log);
    RefPtr<Target> m_b = MakeRef<Target>("b", &m_log);
};

// The transaction's first reference, as its creator takes it.
CTransaction *NewTransaction()
{
    auto *transaction = new CTransaction();
    EXPECT_EQ(transaction->AddRef(), 1);
    return transaction;
}

TEST_F(TransactionTest, CommitRunsInOrderChildrenFirstAndOnce)
{
    CTransaction *transaction = NewTransaction();
    transaction->AddCommitOperation(m_a.Get(), nullptr, 1);
    transaction->AddCommitOperation(m_b.Get(), nullptr, 2);
    // Added after the parent's two operations, yet its b:9 comes first in the log.
    transaction->CreateChild()->AddCommitOperation(m_b.Get(), nullptr, 9);
    transaction->AddRollbackOperation(m_a.Get(), nullptr, 7);
    transaction->Commit();
    transaction->Commit();
    EXPECT_EQ(m_log, (std::vector<std::string>{"b:9", "a:1", "b:2"}));
    EXPECT_EQ(transaction->GetState(), 'C');
    // A committed transaction is not rolled back by its release.
    EXPECT_EQ(transaction->Release(), 0);
    EXPECT_EQ(m_log.size(), 3u);
}

TEST_F(TransactionTest, RollbackRunsInReverseChildrenFirst)
{
    CTransaction *transaction = NewTransaction();
    transaction->AddRollbackText(m_a.Get(), "旧值", 50010);
    transaction->AddRollbackInt(m_b.Get(), 42, 50011);
    CTransaction *child = transaction->CreateChild();
    child->AddRollbackOperation(m_a.Get(), nullptr, 5);
    child->AddRollbackOperation(m_b.Get(), nullptr, 6);
    transaction->AddCommitOperation(m_a.Get(), nullptr, 1);
    transaction->Rollback();
    transaction->Rollback();
    // The reversal works within each transaction: the child's 5 and 6 run as 6 and 5, then the
    // parent's 50010 and 50011 run as 50011 and 50010.
    EXPECT_EQ(m_log, (std::vector<std::string>{"b:6", "a:5", "b:50011=42", "a:50010=旧值"}));
    EXPECT_EQ(child->GetState(), 'R');
    // A rolled-back transaction can still be committed.
    transaction->Commit();
    EXPECT_EQ(m_log.back(), "a:1");
    transaction->Release();
}

TEST_F(TransactionTest, ReleasedWhileNewRollsBack)
{
    CTransaction *transaction = NewTransaction();
    transaction->AddRollbackOperation(m_a.Get(), nullptr, 1);
    transaction->AddRollbackOperation(m_a.Get(), nullptr, 2);
    transaction->CreateChild()->AddRollbackOperation(m_b.Get(), nullptr, 3);
    // The last release carries out the rollback before it returns, so the log can be read straight
    // after it.
    EXPECT_EQ(transaction->Release(), 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"b:3", "a:2", "a:1"}));
}

TEST_F(TransactionTest, AnswersOnlyUnknownAndDispatch)
{
    CTransaction *transaction = NewTransaction();
    void *answered = nullptr;
    EXPECT_EQ(transaction->QueryInterface(automation::IID_IDispatch, &answered), automation::S_OK);
    EXPECT_EQ(answered, static_cast<automation::IDispatch *>(transaction));
    // A successful query adds a reference, so this release brings the count back to 1.
    EXPECT_EQ(transaction->Release(), 1);
    EXPECT_EQ(transaction->QueryInterface(automation::IID_IUnknown, &answered), automation::S_OK);
    EXPECT_EQ(transaction->Release(), 1);
    const automation::Guid other{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts out non-null, so that the check below shows a refused query clearing the pointer.
    answered = transaction;
    EXPECT_EQ(transaction->QueryInterface(other, &answered), automation::E_NOINTERFACE);
    EXPECT_EQ(answered, nullptr);
    unsigned count = 0;
    EXPECT_EQ(transaction->GetTypeInfoCount(&count), automation::E_NOTIMPL);
    transaction->Commit();
    transaction->Release();
}

} // namespace
