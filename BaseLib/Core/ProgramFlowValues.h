#pragma once

// The values a running flow works on between the points where other code may look at its local variables.
// A flow that reads and assigns the same few variables over and over keeps them here as cells, an integer as
// a number, and writes them back to the variables' value items only when something else is about to run
// (an owner's handler, a context's calculator, another kind of executor, a result flow) or when the
// outermost run ends. Until then nobody but the executor can see the variables, so the tree need not hold
// every intermediate value.

#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;

namespace flowform
{

// A value of an expression: an integer while its text is the integer's decimal form (what the arithmetic
// writes), any other value as its text.
struct Value
{
    bool isInteger = false;
    std::int64_t integer = 0;
    // Valid when isInteger is false.
    std::string text;

    void SetInteger(std::int64_t number)
    {
        isInteger = true;
        integer = number;
    }
    // Copies and moves that leave an integer's unused text alone.
    void CopyFrom(const Value &other)
    {
        isInteger = other.isInteger;
        integer = other.integer;
        if (!isInteger)
            text = other.text;
    }
    void TakeFrom(Value &other)
    {
        isInteger = other.isInteger;
        integer = other.integer;
        if (!isInteger)
            text.swap(other.text);
    }
    // Keeps an integer's text as the integer.
    void SetText(const std::string &from);
    // The text, written into scratch for an integer.
    const std::string &Text(std::string &scratch) const;
    void CopyTextTo(std::string &target) const;
};

// The cells of the variables that the executors of one run (an executor and those nested under it) read and
// assigned since the last write-back.
class VariableCells
{
public:
    ~VariableCells();

    // The cell of the variable, or null; hint remembers where it was found for the next lookup.
    Value *Find(CExtendData *variable, int &hint, std::uint64_t &hintGeneration)
    {
        if (hintGeneration == m_generation && static_cast<std::size_t>(hint) < m_used &&
            m_cells[static_cast<std::size_t>(hint)].variable.Get() == variable)
            return &m_cells[static_cast<std::size_t>(hint)].value;
        return Search(variable, hint, hintGeneration);
    }
    // The cell of the variable, made when it has none; dirty marks it for writing back.
    Value &Take(CExtendData *variable, bool dirty, int &hint, std::uint64_t &hintGeneration);

    // Moves on whenever a cell found before may have moved or gone.
    std::uint64_t Generation() const { return m_generation; }
    // The cell at a hint found in this generation, marked for writing back.
    Value &Assigned(int hint)
    {
        Cell &cell = m_cells[static_cast<std::size_t>(hint)];
        cell.dirty = true;
        return cell.value;
    }

    // Writes every assigned cell to its variable and forgets all of them.
    void WriteBack();

    // Runs of executors under way: the cells are written back when the last one ends.
    void EnterRun() { ++m_runs; }
    void LeaveRun()
    {
        if (--m_runs == 0)
            WriteBack();
    }

    // For code that is not the executor's own: the cells are written back before it and no run counts as
    // under way while it runs, so that executors it starts write back when they end.
    class OutsideCall
    {
    public:
        explicit OutsideCall(VariableCells &cells) : m_cells(cells), m_runs(cells.m_runs)
        {
            cells.WriteBack();
            cells.m_runs = 0;
        }
        ~OutsideCall()
        {
            m_cells.WriteBack();
            m_cells.m_runs = m_runs;
        }
        OutsideCall(const OutsideCall &) = delete;
        OutsideCall &operator=(const OutsideCall &) = delete;

    private:
        VariableCells &m_cells;
        int m_runs;
    };

    // A run under way for as long as the guard lives.
    class Run
    {
    public:
        explicit Run(VariableCells &cells) : m_cells(cells) { cells.EnterRun(); }
        ~Run() { m_cells.LeaveRun(); }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        VariableCells &m_cells;
    };

private:
    Value *Search(CExtendData *variable, int &hint, std::uint64_t &hintGeneration);

    struct Cell
    {
        RefPtr<CExtendData> variable;
        Value value;
        bool dirty = false;
    };
    std::vector<Cell> m_cells;
    std::size_t m_used = 0;
    // Moves on whenever the cells are forgotten, so remembered places go stale.
    std::uint64_t m_generation = 1;
    int m_runs = 0;
    std::string m_scratch;
};

} // namespace flowform
