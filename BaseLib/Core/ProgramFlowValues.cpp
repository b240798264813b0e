/*
 * Converts values between integer and text form and keeps the cells that stand in for local
 * variables during a run. Executors find or take a cell, work on its value, and WriteBack later
 * puts the dirty ones into their variables. Remembered cell positions hold only while the
 * generation is unchanged.
 */
#include "BaseLib/Core/ProgramFlowValues.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/LocalVariables.h"

#include <charconv>

namespace flowform
{

void Value::SetText(const std::string &from)
{
    const char *begin = from.data();
    const char *end = begin + from.size();
    std::int64_t number = 0;
    const auto read = std::from_chars(begin, end, number);
    if (read.ec == std::errc() && read.ptr == end && !from.empty())
    {
        // Only the number's own decimal form: "007", "-0" and "+1" stay texts.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        // "007" reads as 7 but is written back as "7", one character against three, so it stays
        // text. Numbers beyond 64 bits fail the read above and stay text as well.
        if (static_cast<std::size_t>(written.ptr - digits) == from.size() &&
            from.compare(0, from.size(), digits, from.size()) == 0)
        {
            SetInteger(number);
            return;
        }
    }
    isInteger = false;
    text = from;
}

const std::string &Value::Text(std::string &scratch) const
{
    // The answer refers either to this value or to scratch, so both must outlive its use.
    if (!isInteger)
        return text;
    CopyTextTo(scratch);
    return scratch;
}

void Value::CopyTextTo(std::string &target) const
{
    if (!isInteger)
    {
        target = text;
        return;
    }
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, integer);
    target.assign(digits, written.ptr);
}

VariableCells::~VariableCells()
{
    WriteBack();
}

Value *VariableCells::Search(CExtendData *variable, int &hint, std::uint64_t &hintGeneration)
{
    for (std::size_t index = 0; index < m_used; ++index)
    {
        if (m_cells[index].variable.Get() == variable)
        {
            hint = static_cast<int>(index);
            hintGeneration = m_generation;
            return &m_cells[index].value;
        }
    }
    return nullptr;
}

// A new cell is not loaded from its variable and may hold a value from earlier use; the caller has
// to fill it.
Value &VariableCells::Take(CExtendData *variable, bool dirty, int &hint, std::uint64_t &hintGeneration)
{
    Value *found = Find(variable, hint, hintGeneration);
    if (found == nullptr)
    {
        if (m_used == m_cells.size())
        {
            // Cells found before move with the vector.
            if (m_cells.size() == m_cells.capacity())
            {
                // Only growth that reallocates moves the cells, so the generation advances just
                // then.
                ++m_generation;
                hintGeneration = m_generation;
            }
            m_cells.emplace_back();
        }
        Cell &cell = m_cells[m_used];
        cell.variable = KeepRef(variable);
        cell.dirty = false;
        hint = static_cast<int>(m_used++);
        hintGeneration = m_generation;
        found = &cell.value;
    }
    // The hint is right on both paths: the lookup set or confirmed it, or the new cell did.
    if (dirty)
        m_cells[static_cast<std::size_t>(hint)].dirty = true;
    return *found;
}

void VariableCells::WriteBack()
{
    if (m_used == 0)
        return;
    for (std::size_t index = 0; index < m_used; ++index)
    {
        Cell &cell = m_cells[index];
        if (cell.dirty)
        {
            cell.value.CopyTextTo(m_scratch);
            SetVariableText(cell.variable.Get(), m_scratch);
        }
        cell.dirty = false;
        cell.variable = nullptr;
    }
    // The vector keeps its cells, so later runs reuse them and their text buffers.
    m_used = 0;
    ++m_generation;
}

} // namespace flowform
