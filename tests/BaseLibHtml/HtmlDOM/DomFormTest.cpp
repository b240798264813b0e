// Select lists, options and inputs through their typed wrappers.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

using testsupport::HtmlTestPage;

namespace
{
// Drives the typed wrappers for select lists, options, inputs and divs against a small form page
// and compares their answers with the page's own state. Each test starts from a freshly loaded
// page, looks elements up through the shared document and binds a typed wrapper to the underlying
// element with Bind. The calls answer 0 or -1 and return data through output arguments, which are
// often preset to an impossible value so that a missing write shows. Some results are checked by
// script in the page, so that a wrapper is not merely confirmed by itself.
class DomFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The three options differ on purpose: one has a value, one has no value attribute, and
        // one has an empty value. The text goes through ToQString because it contains Chinese
        // characters.
        ASSERT_TRUE(page.LoadHtml(
            htmltext::ToQString("<html><body><select id='list'><option value='a'>甲</option><option>乙</option>"
                                "<option value=''>丙</option></select><select id='empty'></select>"
                                "<input id='check' type='checkbox' checked><input id='name' value='x' readonly>"
                                "<div id='box'>d</div></body></html>")));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    // Works for wrappers that offer Attach. A failed ASSERT in here leaves this function and not
    // the calling test, which then goes on with an unbound wrapper.
    template <typename Wrapper> void Bind(const char *id, Wrapper &wrapper)
    {
        CHtmlElement element;
        ASSERT_EQ(document.GetElementByID(id, element), 0) << id;
        ASSERT_EQ(wrapper.Attach(element.GetHTMLElement()), 0) << id;
    }

    HtmlTestPage page;
    CHtmlDocument document;
};
} // namespace

TEST_F(DomFormTest, OptionsAndTheirValuesFallingBackToText)
{
    CHtmlSelectElement list;
    Bind("list", list);
    int count = 0;
    ASSERT_EQ(list.GetLength(count), 0);
    EXPECT_EQ(count, 3);
    // The second option has no value attribute, so its text stands in. The third has an explicitly
    // empty value, which stays empty and does not fall back to its text.
    const char *const values[] = {"a", "乙", ""};
    for (int index = 0; index < 3; ++index)
    {
        CHtmlOptionElement option;
        ASSERT_EQ(list.GetItem(index, option), 0);
        std::string value;
        ASSERT_EQ(option.GetValue(value), 0);
        EXPECT_EQ(value, values[index]) << index;
    }
    // Selecting by value uses the same fallback: the second option is found by its text and
    // becomes index 1.
    ASSERT_EQ(list.SetValue("乙"), 0);
    int selected = -1;
    ASSERT_EQ(list.GetSelectedIndex(selected), 0);
    EXPECT_EQ(selected, 1);
    CHtmlOptionElement chosen;
    ASSERT_EQ(list.GetSelectedItem(chosen), 0);
    std::string text;
    ASSERT_EQ(chosen.GetText(text), 0);
    EXPECT_EQ(text, "乙");
    int flag = 0;
    ASSERT_EQ(chosen.GetSelected(flag), 0);
    EXPECT_EQ(flag, 1);
    // Setting the index moves the option to that place, still selected.
    EXPECT_EQ(chosen.SetIndex(0), 0);
    int index = -1;
    ASSERT_EQ(chosen.GetIndex(index), 0);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(list.GetSelectedIndex(selected), 0);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(page.Run(QStringLiteral("Array.prototype.map.call(document.getElementById('list').options,"
                                      "function (o) { return o.value; }).join(',')"))
                  .toString(),
              htmltext::ToQString("乙,a,"));
    // With three options the last place is 2, so 3 is refused. The move to 1 below then restores
    // the original order.
    EXPECT_EQ(chosen.SetIndex(3), -1);
    EXPECT_EQ(chosen.SetIndex(1), 0);

    // A miss leaves the wrapper as it was.
    EXPECT_EQ(list.GetItem(7, chosen), -1);
    ASSERT_EQ(chosen.GetText(text), 0);
    EXPECT_EQ(text, "乙");

    CHtmlElementCollection options;
    ASSERT_EQ(list.GetOptions(options), 0);
    ASSERT_EQ(options.GetLength(count), 0);
    // Still three, so moving an option neither lost nor duplicated one.
    EXPECT_EQ(count, 3);
}

TEST_F(DomFormTest, OptionsAreCreatedInPlaceAndRemoved)
{
    CHtmlSelectElement list;
    Bind("list", list);
    CHtmlOptionElement created;
    // Inserts before the option at place 1, giving four options with the new one at index 1.
    ASSERT_EQ(list.CreateOption(1, created), 0);
    ASSERT_EQ(created.SetText("新"), 0);
    int index = -1;
    ASSERT_EQ(created.GetIndex(index), 0);
    EXPECT_EQ(index, 1);
    CHtmlOptionElement last;
    // An index of -1 appends, so the fifth option gets index 4.
    ASSERT_EQ(list.CreateOption(-1, last), 0);
    ASSERT_EQ(last.GetIndex(index), 0);
    EXPECT_EQ(index, 4);
    ASSERT_EQ(list.Remove(0), 0);
    list.RemoveAll();
    int count = -1;
    ASSERT_EQ(list.GetLength(count), 0);
    EXPECT_EQ(count, 0);

    CHtmlSelectElement empty;
    Bind("empty", empty);
    // Clearing a list without options is allowed and leaves the length at 0.
    empty.RemoveAll();
    ASSERT_EQ(empty.GetLength(count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(DomFormTest, InputsAndWrappersOfAnotherKind)
{
    CHtmlInputElement check;
    Bind("check", check);
    int flag = 0;
    ASSERT_EQ(check.GetChecked(flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(check.SetChecked(0), 0);
    ASSERT_EQ(check.GetChecked(flag), 0);
    EXPECT_EQ(flag, 0);
    // A flag other than 0 or 1 counts as true. The page's script confirms it, so this does not
    // rest on the wrapper reading back its own write.
    ASSERT_EQ(check.SetChecked(7), 0);
    EXPECT_TRUE(page.Run(QStringLiteral("document.getElementById('check').checked")).toBool());
    std::string type;
    ASSERT_EQ(check.GetType(type), 0);
    EXPECT_EQ(type, "checkbox");

    CHtmlInputElement name;
    Bind("name", name);
    ASSERT_EQ(name.GetReadOnly(flag), 0);
    EXPECT_EQ(flag, 1);
    // The field is readonly, which keeps the user from typing but does not stop a value set from
    // code.
    ASSERT_EQ(name.SetValue("值"), 0);
    std::string value;
    ASSERT_EQ(name.GetValue(value), 0);
    EXPECT_EQ(value, "值");

    // An input wrapper on a div binds the element part only.
    CHtmlElement box;
    ASSERT_EQ(document.GetElementByID("box", box), 0);
    CHtmlInputElement wrong;
    // Attach reports -1, yet the wrapper is usable as a plain element: the input call fails while
    // the tag name can still be read.
    EXPECT_EQ(wrong.Attach(box.GetHTMLElement()), -1);
    EXPECT_EQ(wrong.GetValue(value), -1);
    std::string tag;
    EXPECT_EQ(wrong.GetTagName(tag), 0);
    CHtmlDivElement div;
    EXPECT_EQ(div.Attach(box.GetHTMLElement()), 0);
}
