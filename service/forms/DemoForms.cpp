/*
 * Builds the files and database of the forms demonstration. Control formats and table dictionaries
 * are put together as trees of data sections and serialized to files, while the HTML pages are
 * literals converted to the ANSI code page. WriteDemoFiles fills a folder with these, the icons
 * and the covers; PrepareDemoDatabase upgrades an existing database and creates the tables it
 * lacks, with their first rows. Neither calls the other: they agree through DemoTables, which
 * gives both the SQL tables and the dictionary files, and through keys and paths computed from a
 * book's row number. Element ids in the pages repeat the control ids of the formats, so both have
 * to change together.
 */
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FrameworkPages.h"

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "Platform/CodePage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <initializer_list>

namespace formsservice
{
namespace
{
// Items and sections of control formats: control sections, a control's id and type, expressions.
constexpr int kControlSection = 70001;
constexpr int kGridType = 180;
constexpr int kEditType = 40;
constexpr int kButtonType = 45;
constexpr int kClickMessage = 51501;
constexpr int kCallStatement = 40;
// Column kinds of the grid.
constexpr int kDataColumn = 1;
constexpr int kStatusColumn = 6;
constexpr int kRowNumberColumn = 7;

// One book as its row is first inserted. The texts stay UTF-8 and are bound to the statement as
// they are, the date is written year first, and available is 1 or 0, turned into text for binding.
struct DemoBook
{
    const char *title;
    const char *author;
    const char *category;
    const char *published;
    int available;
};

// A book's place here is its identity: its RUID, attachment, file and cover path are computed from
// the index, so inserting a book in the middle gives all later ones other keys. The 24 entries
// must fill kDemoRowCount, since a larger count would leave entries with null texts that FirstRows
// would still insert. Each category is spelled exactly as in kCategories, because the book keeps
// the name and not a code.
const DemoBook kBooks[kDemoRowCount] = {
    {"红楼梦", "曹雪芹", "古典小说", "1791-01-01", 1},   {"西游记", "吴承恩", "古典小说", "1592-01-01", 1},
    {"水浒传", "施耐庵", "古典小说", "1589-01-01", 0},   {"三国演义", "罗贯中", "古典小说", "1522-01-01", 1},
    {"儒林外史", "吴敬梓", "古典小说", "1803-01-01", 1}, {"聊斋志异", "蒲松龄", "古典小说", "1766-01-01", 0},
    {"呐喊", "鲁迅", "现代小说", "1923-08-01", 1},       {"彷徨", "鲁迅", "现代小说", "1926-08-01", 1},
    {"家", "巴金", "现代小说", "1933-05-01", 1},         {"子夜", "茅盾", "现代小说", "1933-01-01", 0},
    {"骆驼祥子", "老舍", "现代小说", "1939-03-01", 1},   {"边城", "沈从文", "现代小说", "1934-10-01", 1},
    {"围城", "钱锺书", "现代小说", "1947-05-01", 1},     {"呼兰河传", "萧红", "现代小说", "1941-05-01", 0},
    {"朝花夕拾", "鲁迅", "散文", "1928-09-01", 1},       {"背影", "朱自清", "散文", "1928-10-01", 1},
    {"文化苦旅", "余秋雨", "散文", "1992-03-01", 1},     {"女神", "郭沫若", "诗歌", "1921-08-01", 1},
    {"繁星", "冰心", "诗歌", "1923-01-01", 0},           {"红烛", "闻一多", "诗歌", "1923-09-01", 1},
    {"平凡的世界", "路遥", "当代小说", "1986-12-01", 1}, {"活着", "余华", "当代小说", "1993-01-01", 1},
    {"白鹿原", "陈忠实", "当代小说", "1993-06-01", 1},   {"长恨歌", "王安忆", "当代小说", "1995-01-01", 0},
};

// The lookup list of the record form's category combo box.
const char *const kCategories[] = {"古典小说", "现代小说", "当代小说", "散文", "诗歌"};

// For texts that go into formats and dictionaries. Rows of the database skip this step and keep
// UTF-8, and the pages are converted as a whole in WriteDemoFileSet.
std::string Gbk(const char *utf8)
{
    return platform::FromUtf8(utf8);
}

// QSaveFile writes to a temporary file that replaces the target only at commit, so a failed or
// short write leaves an earlier file as it was. The result of mkpath is not looked at, because a
// missing folder shows itself when the file is opened.
bool WriteFile(const QString &path, const QByteArray &bytes, std::string &error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    {
        error = "cannot write " + path.toStdString();
        return false;
    }
    return true;
}

// Writes what lies below the section, not the section itself. A dictionary therefore puts its
// items straight on its root, while a control format must first be hung below a root, as
// FormatFile does.
QByteArray RecordFileBytes(CExtendDataSection *record)
{
    const std::vector<unsigned char> bytes = SerializeChildren(record);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

// The returned reference keeps the tree alive. The plain pointers that AddSection hands out
// further down are used only while the caller still holds it.
RefPtr<CExtendDataSection> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

// A constant expression.
void AddConstant(CExtendData *owner, const std::string &text)
{
    // The parameter type '0' marks the value as a constant text; AddSortField writes the same
    // mark, and AddControlValue uses 'T' for a value taken from a control.
    CExtendData *constant = owner->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->SetChar(DataItem::parameterType, '0');
    constant->SetString(DataItem::fieldValue, text);
}

// Without a field the column gets no source section, as for the row number and status columns,
// which show nothing of the record. The column is returned so that the caller can add an edit
// control or further items.
CExtendData *AddColumn(CExtendData *header, const char *id, int kind, const char *field = nullptr)
{
    CExtendData *column = header->AddSection(kControlSection);
    column->SetString(DataItem::RUID, "DetailsColumn");
    column->SetString(DataItem::ctrlID, id);
    column->SetInt(5059, kind);
    if (field != nullptr)
    {
        CExtendData *source = column->AddSection(25001);
        source->SetInt(5059, 52451);
        source->SetString(DataItem::fieldName, field);
    }
    return column;
}

// An edit control the grid lays over the selected row's cell of the column.
void AddEditCtrl(CExtendData *column, const char *id)
{
    CExtendData *child = column->AddSection(kControlSection);
    child->SetString(DataItem::ctrlID, id);
    // The id stands in the markup as well as on the outer and inner section, so all three name the
    // same element. The markup starts out hidden and absolutely positioned, so it takes no room in
    // the page until it is shown over a cell.
    AddConstant(child, std::string("<input id=") + id +
                           " style=\"position:absolute;display:none;font:inherit;box-sizing:border-box\">");
    CExtendData *format = child->AddSection(kControlSection);
    format->SetString(DataItem::ctrlID, id);
    format->SetInt(DataItem::ctrlType, kEditType);
}

// A sort field of the grid's query: the field and its direction ("A" or "D"), both constants.
void AddSortField(CExtendData *order, const char *field, const char *direction)
{
    // The entry has two branches of different depth: the name lies below two nested field
    // sections, the direction below an order section and one field section. For "RUID" and "A" the
    // first ends in the constant "RUID", the second in the constant "A".
    CExtendData *entry = order->AddSection(DataItem::FieldProperty);
    CExtendData *name = entry->AddSection(DataItem::FieldProperty)->AddSection(DataItem::FieldProperty);
    name->SetChar(DataItem::parameterType, '0');
    name->SetString(DataItem::fieldValue, field);
    CExtendData *sense = entry->AddSection(DataItem::OrderSection)->AddSection(DataItem::FieldProperty);
    sense->SetChar(DataItem::parameterType, '0');
    sense->SetString(DataItem::fieldValue, direction);
}

// The id ties the part to the element of the same id in kBooksPage; the kind tells which part of
// the pager it is.
void AddPagerPart(CExtendData *operate, const char *id, int kind)
{
    CExtendData *control = operate->AddSection(kControlSection);
    control->SetString(DataItem::ctrlID, id);
    control->SetInt(52404, kind);
}

// Adds the grid in three portions: page settings, the dictionary with its query, and an area
// holding the header row and the pager row. Ids of the grid, of both rows, of the columns and of
// the pager parts are repeated in kBooksPage, so renaming one here means renaming it there.
void AddGrid(CExtendData *format)
{
    CExtendData *grid = format->AddSection(kControlSection);
    grid->SetString(DataItem::ctrlID, "grid1");
    grid->SetInt(DataItem::ctrlType, kGridType);
    CExtendData *page = grid->AddSection(72402);
    page->SetInt(DataItem::recordCount, 10);
    page->SetString(3303, "1");
    CExtendData *dictionary = grid->AddSection(DataItem::DataDictionarySection);
    dictionary->SetInt(5059, 1);
    // The books in the order they were catalogued; the header menu's sort lets the user choose another.
    CExtendData *recordSet = dictionary->AddSection(DataItem::RecordSetSection);
    CExtendData *master = recordSet->AddSection(DataItem::MasterTableSection);
    master->SetString(DataItem::tableName, "BOOKS");
    master->SetString(DataItem::dataDictionaryID, "DD_BOOKS");
    CExtendData *order = master->AddSection(DataItem::OrderSection);
    // RUID is unique in BOOKS, so it settles the opening order alone. Its number is padded to two
    // digits, which makes the text order B01, B02 up to B24 the same as the order of kBooks.
    for (const char *field : {"RUID", "PUBLISHED", "TITLE"})
        AddSortField(order, field, "A");
    // Each field a column names below is in this list. RUID is read too, though no column shows
    // it, while ATTACHRUID and INTRORUID are left to the record form.
    recordSet->AddSection(DataItem::ExpressionSection)
        ->SetString(DataItem::SQL, "SELECT RUID,TITLE,AUTHOR,CATEGORY,PUBLISHED,AVAILABLE FROM BOOKS");
    CExtendData *area = grid->AddSection(25014)->AddSection(25014);
    CExtendData *header = area->AddSection(kControlSection);
    header->SetString(DataItem::RUID, "DetailsHeader");
    header->SetString(DataItem::ctrlID, "_ctrlPart_grid1_DetailsHeader_1");
    // The seven columns come in the order of the header cells in kBooksPage, which is also the
    // order of its col widths; a new column needs a place in all three.
    AddColumn(header, "colNo", kRowNumberColumn)->SetString(3303, "1");
    // Only title and author get an edit control; the other columns are added without one.
    AddEditCtrl(AddColumn(header, "colTitle", kDataColumn, "TITLE"), "edTitle");
    AddEditCtrl(AddColumn(header, "colAuthor", kDataColumn, "AUTHOR"), "edAuthor");
    AddColumn(header, "colCategory", kDataColumn, "CATEGORY");
    AddColumn(header, "colPublished", kDataColumn, "PUBLISHED");
    AddColumn(header, "colAvailable", kDataColumn, "AVAILABLE");
    AddColumn(header, "colStatus", kStatusColumn);
    CExtendData *operate = area->AddSection(kControlSection);
    operate->SetString(DataItem::RUID, "Operate");
    operate->SetString(DataItem::ctrlID, "_ctrlPart_grid1_Operate_1");
    // In kBooksPage the first four are buttons, PageSize is an input, and Total, PageNo and
    // PageCount are spans to be filled with numbers.
    const std::pair<const char *, int> parts[] = {
        {"_ctrlPart_grid1_First", 1},    {"_ctrlPart_grid1_Prev", 2},   {"_ctrlPart_grid1_Next", 3},
        {"_ctrlPart_grid1_Last", 4},     {"_ctrlPart_grid1_Total", 5},  {"_ctrlPart_grid1_PageSize", 6},
        {"_ctrlPart_grid1_PageNo", 7},   {"_ctrlPart_grid1_PageCount", 8}};
    for (const auto &[id, kind] : parts)
        AddPagerPart(operate, id, kind);
}

// RecordFormat goes through this list three times, for the SELECT, for the columns of the master
// table and for the field values, so one entry here serves all of them. Each name has to be a
// column of BOOKS in DemoTables.
const char *const kBookFields[] = {"RUID",      "TITLE",     "AUTHOR",     "CATEGORY",
                                   "PUBLISHED", "AVAILABLE", "ATTACHRUID", "INTRORUID"};

// A control format made by the parser component, a form parser unless another type is named.
RefPtr<CExtendDataSection> NewFormFormat(const char *id, const char *utf8Name,
                                         int parserType = parsertype::kFormParser)
{
    // Makes the part all control formats here share: id, name and the parser component that runs
    // them. Controls are added by the caller, and a format without any is valid input for
    // FormatFile, as the drop-down menu's shows.
    RefPtr<CExtendDataSection> format = NewSection(DataItem::CtrlFormatSection);
    format->AddStringItem(DataItem::formatID, id);
    format->AddStringItem(DataItem::formatName, Gbk(utf8Name).c_str());
    CExtendData *parser = format->AddSection(DataItem::ParserSection);
    parser->AddInt4Item(5058, parserType);
    const std::string classID(kParserComponentClassID);
    // Cuts off the first and last character, the braces around a class id: a text of 38 characters
    // becomes the 36 between them, the bare form that the next item has too.
    parser->AddStringItem(5072, classID.substr(1, classID.size() - 2).c_str());
    // The well-known interface id of IDispatch in COM.
    parser->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    return format;
}

// A flow statement calling the page parser's method, with constant texts as its inputs.
void AddMethodCall(CExtendData *flow, const char *method, std::initializer_list<const char *> inputs = {})
{
    // The statement carries its kind and the method's name. Each input becomes a parameter section
    // of its own below one input section, in the order given, so QuitParser with "1" has a single
    // parameter holding the constant "1".
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, kCallStatement);
    statement->AddStringItem(65001, method);
    // A method without inputs gets no parameter section at all, rather than an empty one.
    if (inputs.size() == 0)
        return;
    CExtendData *given = statement->AddSection(callparam::kParameterSection)->AddSection(callparam::kInputSection);
    for (const char *input : inputs)
        AddConstant(given->AddSection(callparam::kParameterSection), input);
}

// A button of the page whose click runs the calls, one after the other until one fails.
CExtendData *AddButton(CExtendData *format, const char *id)
{
    // What is returned is the program flow of the click, not the button, so that callers can
    // append statements to it directly. Calls run in the order they are appended.
    CExtendData *button = format->AddSection(kControlSection);
    button->SetString(DataItem::ctrlID, id);
    button->SetInt(DataItem::ctrlType, kButtonType);
    CExtendData *click = button->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    click->AddInt4Item(DataItem::messageType, kClickMessage);
    return click->AddSection(DataItem::ProgramFlowSection);
}

// The extra root is needed because RecordFileBytes writes only the children of what it is given;
// without it the format's own section would be lost and only its contents would reach the file.
QByteArray FormatFile(CExtendDataSection *format)
{
    RefPtr<CExtendDataSection> root = NewSection(DataItem::RootSection);
    root->AddChild(format);
    return RecordFileBytes(root.Get());
}

// The format of a grid's column set-up dialog: its parser lists the grid's columns in a data grid of its
// own, which loads no records; 上移 moves the chosen one up, 确定 writes the list into the grid's format and
// ends the dialog confirmed, 取消 ends it as it is.
QByteArray ColumnSetupFormat()
{
    RefPtr<CExtendDataSection> format =
        NewFormFormat("SYSTEM_DDCOLUMNSETUP_WND", "列设置", parsertype::kColumnSetupParser);
    // Used for the list's control id and again inside its header's id, which follows the same
    // pattern as the header id of grid1. Both must be built from the same text.
    const std::string listID = "drop2006110809474528100089";
    CExtendData *list = format->AddSection(kControlSection);
    list->SetString(DataItem::ctrlID, listID);
    list->SetInt(DataItem::ctrlType, kGridType);
    // The record form's dictionary, which is not loaded at start either, carries the same item
    // with the same value.
    list->SetChar(50005, 'C');
    // The same nesting as in AddGrid, but the header stays without columns, and there is neither a
    // query nor a pager.
    CExtendData *header = list->AddSection(25014)->AddSection(25014)->AddSection(kControlSection);
    header->SetString(DataItem::RUID, "DetailsHeader");
    header->SetString(DataItem::ctrlID, "_ctrlPart_" + listID + "_DetailsHeader_1");
    AddMethodCall(AddButton(format.Get(), "btnUp"), "MoveUpColumn");
    // The order of the two calls matters: a flow stops at the first call that fails, so if saving
    // fails, the dialog is not ended as confirmed and stays open.
    CExtendData *confirm = AddButton(format.Get(), "btnOK");
    AddMethodCall(confirm, "SaveDDSetup");
    AddMethodCall(confirm, "QuitParser", {"1"});
    AddMethodCall(AddButton(format.Get(), "btnCancel"), "QuitParser", {"2"});
    return FormatFile(format.Get());
}

// The format of a rich-text box's tool bar: each button's click sends its named event to the box through
// the parser's "FireEvent", which takes the event as a function in its first input.
QByteArray RichTextToolbarFormat()
{
    constexpr int kFunctionSection = 85120;
    RefPtr<CExtendDataSection> format = NewFormFormat("SYSTEM_RICHTEXT_TOOLBAR", "工具栏");
    // The event's name is used twice, as the button's control id and as the event sent on its
    // click, so two commands cannot share one event without their buttons sharing an id.
    for (const ToolbarCommand &command : RichTextToolbarCommands())
    {
        CExtendData *statement = AddButton(format.Get(), command.event)->AddSection(25210);
        statement->AddInt4Item(5350, kCallStatement);
        statement->AddStringItem(65001, "FireEvent");
        // AddMethodCall is not used here because it writes inputs as constants. This input has
        // value mode 'O' and holds a function section with the event's name instead.
        CExtendData *event =
            statement->AddSection(callparam::kParameterSection)->AddSection(callparam::kInputSection)->AddSection(
                callparam::kParameterSection);
        event->SetChar(callparam::kValueMode, 'O');
        event->AddSection(kFunctionSection)->AddStringItem(65001, command.event);
    }
    return FormatFile(format.Get());
}

// The control format of the form page: the form parser component and the grid.
QByteArray FormFormat()
{
    RefPtr<CExtendDataSection> format = NewFormFormat(kDemoFormatID, "图书目录");
    AddGrid(format.Get());
    return FormatFile(format.Get());
}

// A control of the record form showing a field of the record.
struct RecordControl
{
    // The id is that of an element in kBookPage. The field has to be one of kBookFields, because
    // RecordFormat looks for controls only while going through those.
    const char *id;
    int type;
    const char *field;
};
constexpr int kDateType = 50;
constexpr int kComboBoxType = 65;
constexpr int kCheckBoxType = 80;
constexpr int kAttachType = 62;
constexpr int kRichTextType = 150;
// Each entry is used in both directions: AddRecordControl makes the control show the field, and
// AddControlValue makes the field take the control's value when the record is saved. RUID and
// AUTHOR have no entry, so no control of the form changes them.
const RecordControl kRecordControls[] = {{"edTitle", kEditType, "TITLE"},
                                         {"cbCategory", kComboBoxType, "CATEGORY"},
                                         {"dtPublished", kDateType, "PUBLISHED"},
                                         {"ckAvailable", kCheckBoxType, "AVAILABLE"},
                                         {"atCover", kAttachType, "ATTACHRUID"},
                                         {"rtIntro", kRichTextType, "INTRORUID"}};

// The combo box's choices: the records of the categories lookup table, loaded from the server when the
// list first drops down (in the order of their codes, the first column); a record's name is both what the
// box shows and what goes into the book.
void AddCategoryLookup(CExtendData *control)
{
    // The single choice entry stands for a whole table: it holds a record set, with its table and
    // query, in place of fixed texts.
    CExtendData *entry = control->AddSection(htmlitems::kItemSection)->AddSection(htmlitems::kItemSection);
    entry->SetChar(htmlitems::kItemType, 'D');
    entry->SetString(DataItem::externalName, Gbk("类别"));
    // Columns count from 0 in the order of the SELECT below: CODE is 0 and NAME is 1. Both items
    // get the same column, one for the text shown and one for the value stored, so changing the
    // order in the query means changing this number.
    constexpr int kNameColumn = 1;
    entry->SetChar(htmlitem::kInt1Data, kNameColumn);
    entry->SetInt(htmlitem::kInt4Data, kNameColumn);
    CExtendData *records = entry->AddSection(DataItem::RecordSetSection);
    CExtendData *table = records->AddSection(DataItem::MasterTableSection);
    table->SetString(DataItem::tableName, "CATEGORIES");
    table->SetString(DataItem::dataDictionaryID, "DD_CATEGORIES");
    CExtendData *query = records->AddSection(DataItem::ExpressionSection);
    // A book stores the name and not the code, so renaming a category leaves the books that
    // already carry the old name unchanged.
    query->SetString(DataItem::SQL, "SELECT CODE, NAME FROM CATEGORIES");
    CExtendData *fields = query->AddSection(DataItem::FieldProperty);
    // The fields are described in the order in which the query selects them.
    for (const auto &[name, caption] : {std::pair{"CODE", "编号"}, std::pair{"NAME", "类别"}})
    {
        CExtendData *field = fields->AddSection(DataItem::FieldProperty);
        field->SetString(DataItem::fieldName, name);
        field->SetString(DataItem::externalName, Gbk(caption));
    }
}

// The control shows the record's field.
void AddRecordControl(CExtendData *format, const RecordControl &control)
{
    CExtendData *section = format->AddSection(kControlSection);
    section->SetString(DataItem::ctrlID, control.id);
    section->SetInt(DataItem::ctrlType, control.type);
    // This is the way from record to control; the way back is written apart from it, by
    // AddControlValue.
    CExtendData *source = section->AddSection(DataItem::DataSourceSection);
    source->SetInt(DataItem::dsType, 'P');
    source->SetString(DataItem::fieldName, control.field);
    if (control.type == kComboBoxType)
        AddCategoryLookup(section);
}

// The record's field takes the control's binding value.
void AddControlValue(CExtendData *field, const char *control)
{
    // Type 'T' makes the value a property of a control, named by the control's id and the
    // property's name, where '0' would make it a constant.
    CExtendData *item = field->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    item->SetChar(DataItem::parameterType, 'T');
    item->SetString(DataItem::ctrlID, control);
    item->SetString(DataItem::stringData, "bindingValue");
}

// The control format of the record form: one record of the books table, loaded by its key when the host
// names it (not at start), saved through the form pages.
QByteArray RecordFormat()
{
    // The format has three portions that must name the same fields: the dictionary with its query,
    // the values to be saved and the controls. The first two come from kBookFields, the third from
    // kRecordControls.
    RefPtr<CExtendDataSection> format = NewFormFormat(kRecordFormatID, "图书");
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    // The dictionary is named by its id, which is also the name of the file that WriteDemoFileSet
    // makes from the DemoTables entry.
    dictionary->AddSection(DataItem::MasterTableSection)->AddStringItem(DataItem::formatID, "DD_BOOKS");
    dictionary->AddCharItem(50005, 'C');
    std::string fields;
    // Puts a comma before each name but the first, giving
    // "RUID,TITLE,AUTHOR,CATEGORY,PUBLISHED,AVAILABLE,ATTACHRUID,INTRORUID".
    for (const char *field : kBookFields)
        fields += (fields.empty() ? "" : ",") + std::string(field);
    dictionary->AddStringItem(DataItem::SQL, ("SELECT " + fields + " FROM BOOKS").c_str());
    CExtendData *master = dictionary->AddSection(DataItem::TablePropertySection);
    master->AddStringItem(DataItem::RUID, "masterTable");
    CExtendData *columns = master->AddSection(DataItem::FieldProperty);
    for (const char *field : kBookFields)
        columns->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::fieldName, field);
    // All eight fields get a value entry, but only the six with a control get an expression in it.
    // The entries of RUID and AUTHOR hold just the field's name.
    CExtendData *values = format->AddSection(DataItem::FieldValueSection);
    for (const char *field : kBookFields)
    {
        CExtendData *value = values->AddSection(DataItem::FieldValueSection);
        value->AddStringItem(DataItem::fieldName, field);
        for (const RecordControl &control : kRecordControls)
            if (std::string(control.field) == field)
                AddControlValue(value, control.id);
    }
    for (const RecordControl &control : kRecordControls)
        AddRecordControl(format.Get(), control);
    return FormatFile(format.Get());
}

// What the forms ask of a field beyond its type: the name users know it by and whether it must be filled
// in; a text field's length is its column's.
struct FieldRule
{
    // Table and field together find the rule, since a field name such as RUID occurs in several
    // tables.
    const char *table;
    const char *field;
    const char *caption;
    bool required;
};
const FieldRule kFieldRules[] = {
    {"BOOKS", "RUID", "编号", true},           {"BOOKS", "TITLE", "书名", true},
    {"BOOKS", "AUTHOR", "作者", true},         {"BOOKS", "CATEGORY", "类别", true},
    {"BOOKS", "PUBLISHED", "出版日期", false}, {"BOOKS", "AVAILABLE", "在架", false},
    {"BOOKS", "INTRORUID", "简介", false},
    {"CATEGORIES", "CODE", "编号", true},      {"CATEGORIES", "NAME", "类别", true},
};

// A column without a rule gets a null caption and is not required. DictionaryFile must test the
// caption before converting it, and BOOKS.ATTACHRUID is such a column.
FieldRule RuleOf(const TableDefinition &table, const TableField &field)
{
    for (const FieldRule &rule : kFieldRules)
        if (table.table == rule.table && field.name == rule.field)
            return rule;
    return FieldRule{nullptr, nullptr, nullptr, false};
}

// The n of a "VARCHAR(n)" column; 0 for other types.
int TextLength(const TableField &field)
{
    // The scan counts as a match once the number is read, whatever follows: "VARCHAR(40) PRIMARY
    // KEY" gives 40, while "DATE", "INTEGER" and "TEXT" fail at the first letters and give 0.
    int length = 0;
    return std::sscanf(field.sqlType.c_str(), "VARCHAR(%d)", &length) == 1 ? length : 0;
}

// Turns a table's definition into the dictionary the forms read. It draws on the same definition
// as CREATE TABLE, so names and text lengths in the dictionary cannot drift from those of a newly
// made table.
QByteArray DictionaryFile(const TableDefinition &table)
{
    RefPtr<CExtendDataSection> record = NewSection(DataItem::RootSection);
    record->AddStringItem(DataItem::formatID, table.dictionaryID.c_str());
    record->AddStringItem(DataItem::formatName, Gbk(table.caption.c_str()).c_str());
    record->AddStringItem(DataItem::tableName, table.table.c_str());
    record->AddStringItem(DataItem::dataSourceID, "system");
    CExtendData *fields = record->AddSection(DataItem::FieldProperty);
    for (const TableField &field : table.fields)
    {
        CExtendData *entry = fields->AddSection(DataItem::FieldProperty);
        entry->AddStringItem(DataItem::fieldName, field.name.c_str());
        entry->AddCharItem(DataItem::fieldType, field.type);
        const FieldRule rule = RuleOf(table, field);
        if (rule.caption != nullptr)
            entry->AddStringItem(DataItem::externalName, Gbk(rule.caption).c_str());
        // Dates, numbers and TEXT columns give 0 and are written without a length.
        if (const int length = TextLength(field); length > 0)
            entry->AddInt4Item(DataItem::fieldLen, length);
        // The flag comes from kFieldRules alone and not from the SQL type, so a column users must
        // fill in needs a rule there. BOOKS.TITLE gives 0, BOOKS.PUBLISHED gives 1.
        entry->AddBoolItem(DataItem::nullAble, rule.required ? 0 : 1);
    }
    // The key has a name of its own and exactly one field; for BOOKS these are "PK_BOOKS" and
    // RUID.
    CExtendData *key = record->AddSection(DataItem::PrimaryKey);
    key->AddStringItem(DataItem::RUID, ("PK_" + table.table).c_str());
    key->AddStringItem(DataItem::fieldName, table.key.c_str());
    return RecordFileBytes(record.Get());
}

// The page names gbk as its charset while this source is UTF-8, so it has to pass through
// Utf8ToAnsi before it is written, and characters outside that code page cannot be used. The style
// for table.frame goes through tbody although no tbody is written, because HTML parsers insert it.
// A closing parenthesis directly followed by a double quote would end the literal early.
const char kBooksPage[] = R"(<html><head><meta charset="gbk"><title>图书目录</title><style>
body { margin: 10px; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; }
h3 { margin: 4px 0 10px 0; color: #23406e; }
table { font-size: 13px; }
td { padding: 2px 6px; border: 1px solid #b8c4d6; white-space: nowrap; }
table.frame > tbody > tr > td { border: 0; }
.DDNormalItem_NoHeight { background: #ffffff; }
.DDAlternatingItem_NoHeight { background: #eef3fb; }
.DDSelectedItem_NoHeight { background: #3875d7; color: #ffffff; }
.DDFixHeader { background: #dde4ee; font-weight: bold; }
.DDFixHeaderCol { background: #c8d3e3; font-weight: bold; }
.DDFixCol { background: #f4f6fa; }
.DDSelectedItem_NoHeight td.DDFixCol { background: #2f66c0; }
img { width: 14px; height: 14px; vertical-align: middle; }
</style></head><body>
<h3>图书目录</h3>
<div id="grid1">
<table class="frame" cellspacing="0" cellpadding="0">
<tr class="DDDetails"><td><div id="headerBox">
<table id="details" cellspacing="0">
<colgroup><col width="44"><col width="150"><col width="90"><col width="90"><col width="100"><col width="50"><col width="40"></colgroup>
<tr id="_ctrlPart_grid1_DetailsHeader_1"><td id="colNo">序号</td><td id="colTitle">书名</td><td id="colAuthor">作者</td><td id="colCategory">类别</td><td id="colPublished">出版日期</td><td id="colAvailable">在架</td><td id="colStatus">状态</td></tr>
</table></div></td></tr>
<tr id="_ctrlPart_grid1_Operate_1"><td>
<button id="_ctrlPart_grid1_First">首页</button> <button id="_ctrlPart_grid1_Prev">上一页</button>
<button id="_ctrlPart_grid1_Next">下一页</button> <button id="_ctrlPart_grid1_Last">末页</button>
第 <span id="_ctrlPart_grid1_PageNo"></span> 页，共 <span id="_ctrlPart_grid1_PageCount"></span> 页，
每页 <input id="_ctrlPart_grid1_PageSize" size="3"> 条，共 <span id="_ctrlPart_grid1_Total"></span> 条
<input type="checkbox" id="_ctrlPart_grid1_ClientPage_Input" checked>分页
<div id="_ctrlPart_grid1_OperateBtm_Div"></div>
</td></tr></table></div>
</body></html>)";

// Some controls are more than one element: cbCategory is a table around an input and a button,
// dtPublished a span around its own text input and button, and rtIntro a box whose tool bar is an
// iframe and whose content is a div, both with ids derived from the box's id. The author is only a
// span, with no entry in kRecordControls.
const char kBookPage[] = R"(<html><head><meta charset="gbk"><title>图书</title><style>
body { margin: 14px; font-size: 14px; font-family: "WenQuanYi Micro Hei", sans-serif; }
h3 { margin: 4px 0 12px 0; color: #23406e; }
td { padding: 5px 8px; }
td.label { color: #23406e; text-align: right; }
input { font: inherit; padding: 2px 4px; }
#edTitle { width: 260px; }
table.combo td { padding: 0; }
#cbCategory input { width: 122px; height: 26px; box-sizing: border-box; }
table.combo button { margin: 0; width: 22px; height: 26px; padding: 0; font-size: 10px; line-height: 1; }
#dtPublishedText { width: 110px; }
button { font: inherit; margin-left: 4px; }
.AttachItem { padding: 2px 0; }
.AttachItemImg { width: 16px; height: 16px; vertical-align: middle; margin-right: 4px; }
.AttachItemOperate { margin-left: 10px; }
#rtIntro { width: 600px; border: 1px solid #8da2c0; background: #ffffff; }
#rtIntro table { width: 100%; border-collapse: collapse; }
#rtIntro td { padding: 0; }
#_ctrlPart_rtIntro_Toolbar_0 { width: 100%; height: 30px; border: 0; border-bottom: 1px solid #c8d3e3; display: block; }
#_ctrlPart_rtIntro_Content_0 { height: 130px; overflow: auto; padding: 6px 8px; outline: none; line-height: 1.5; }
</style></head><body>
<h3>图书</h3>
<table>
<tr><td class="label">书名</td><td><input id="edTitle"></td></tr>
<tr><td class="label">作者</td><td><span id="lbAuthor"></span></td></tr>
<tr><td class="label">类别</td><td><table id="cbCategory" class="combo" cellspacing="0" cellpadding="0"><tr>
<td><input></td><td><button type="button">&#9660;</button></td></tr></table></td></tr>
<tr><td class="label">出版日期</td><td><span id="dtPublished"><input id="dtPublishedText" placeholder="yyyy-MM-dd"><button id="dtPublishedButton" type="button">日历</button></span></td></tr>
<tr><td class="label">在架</td><td><input type="checkbox" id="ckAvailable"><label for="ckAvailable">可借阅</label></td></tr>
<tr><td class="label">封面</td><td><div id="atCover"></div></td></tr>
<tr><td class="label" style="vertical-align:top">简介</td><td><div id="rtIntro"><div></div><table><tr><td>
<iframe id="_ctrlPart_rtIntro_Toolbar_0" frameborder="0" scrolling="no"></iframe></td></tr>
<tr><td><div id="_ctrlPart_rtIntro_Content_0"></div></td></tr></table></div></td></tr>
</table>
</body></html>)";

// The page of a combo box's drop-down list: the box puts one row per choice into "MainTable".
const char kDropDownPage[] = R"(<html><head><meta charset="gbk"><style>
body { margin: 0; font-size: 14px; font-family: "WenQuanYi Micro Hei", sans-serif; border: 1px solid #8da2c0; }
td { padding: 2px 6px; white-space: nowrap; }
.NormalItem { background: #ffffff; color: #000000; }
.SelectedItem { background: #3875d7; color: #ffffff; }
</style></head><body><table id="MainTable" width="100%" cellspacing="0"></table></body></html>)";

// The bytes are PNG whatever file name the caller chooses, including the names ending in .gif. The
// side of 14 pixels is the size kBooksPage gives its images.
QByteArray Icon(Qt::GlobalColor color)
{
    QImage icon(14, 14, QImage::Format_ARGB32);
    icon.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes;
}

// Each book's record keeps a scan of its cover as an attachment: the attachment, its one stored file and
// that file's place below the application folder, where the service serves it.
std::string BookRUID(int row)
{
    // Row 0 gives "B01" and row 23 gives "B24". The padding keeps text order equal to row order up
    // to 99 books; "B100" would sort before "B99".
    char ruid[16];
    std::snprintf(ruid, sizeof ruid, "B%02d", row + 1);
    return ruid;
}
// The keys form a chain computed from the row alone: book B01 names attachment AT-B01, a link row
// leads from that to file F-B01, and the file's row gives files/covers/B01.png. Databases already
// made hold these texts, and UpgradeDemoDatabase finds their rows by them, so the patterns must
// stay as they are.
std::string CoverAttachRUID(int row)
{
    return "AT-" + BookRUID(row);
}
std::string CoverFileRUID(int row)
{
    return "F-" + BookRUID(row);
}
// Below the folder the file pages write to, so an edited cover can be stored back.
std::string CoverLocation(int row)
{
    // The path is relative: the database stores it in this form, and WriteDemoFileSet puts the
    // output folder before it.
    return "files/covers/" + BookRUID(row) + ".png";
}
// Where the covers of databases made before covers could be edited lie.
std::string FormerCoverLocation(int row)
{
    return "attach/covers/" + BookRUID(row) + ".png";
}
const char kCoverFileName[] = "封面.png";
// Below the format folder: the icon shown beside a picture file.
const char kPictureIconURL[] = "/system/public/icon_png.gif";
// Four colours take turns, so rows 0, 4 and 8 look alike. The same row gives the same bytes on
// each call, which FirstRows needs: it stores their size without seeing the file that
// WriteDemoFileSet writes.
QByteArray CoverBytes(int row)
{
    constexpr Qt::GlobalColor kColors[] = {Qt::darkRed, Qt::darkBlue, Qt::darkGreen, Qt::darkMagenta};
    return Icon(kColors[row % std::size(kColors)]);
}
} // namespace

// The one list of tables for both entry points: PrepareDemoDatabase creates them from it and
// WriteDemoFileSet writes a dictionary for each. The SQL type goes into CREATE TABLE word for
// word. Tables that already exist are not altered from this list, so a column added here also
// needs a step in UpgradeDemoDatabase.
std::vector<TableDefinition> DemoTables()
{
    TableDefinition books;
    books.dictionaryID = "DD_BOOKS";
    books.table = "BOOKS";
    books.caption = "图书";
    // ATTACHRUID holds the RUID of a SYSTEM_ATTACH3 row and INTRORUID that of a SYSTEM_HTML3 row.
    // No foreign key is declared, so the database itself does not keep these links, and the tables
    // can be created in any order.
    books.fields = {
        {"RUID", 'C', "VARCHAR(40) PRIMARY KEY"}, {"TITLE", 'C', "VARCHAR(100)"}, {"AUTHOR", 'C', "VARCHAR(60)"},
        {"CATEGORY", 'C', "VARCHAR(20)"},         {"PUBLISHED", 'D', "DATE"},     {"AVAILABLE", 'N', "INTEGER"},
        {"ATTACHRUID", 'C', "VARCHAR(40)"},       {"INTRORUID", 'C', "VARCHAR(40)", true}};
    books.key = "RUID";
    TableDefinition categories;
    categories.dictionaryID = "DD_CATEGORIES";
    categories.table = "CATEGORIES";
    categories.caption = "图书类别";
    categories.fields = {{"CODE", 'C', "VARCHAR(8) PRIMARY KEY"}, {"NAME", 'C', "VARCHAR(20)"}};
    categories.key = "CODE";
    TableDefinition files;
    files.dictionaryID = "DD_SYSTEM_FILE3";
    files.table = "SYSTEM_FILE3";
    files.caption = "文件";
    // REFCOUNT is the number of SYSTEM_ATTACH2FILE3 rows that name the file; UpgradeDemoDatabase
    // computes it that way for older databases.
    files.fields = {{"RUID", 'C', "VARCHAR(40) PRIMARY KEY"},
                    {"FILETYPE", 'C', "VARCHAR(20)"},
                    {"FILENAME", 'C', "VARCHAR(200)"},
                    {"FILESIZE", 'N', "INTEGER"},
                    {"LOCATION", 'C', "VARCHAR(200)"},
                    {"REFCOUNT", 'N', "INTEGER"}};
    files.key = "RUID";
    TableDefinition attachFiles;
    attachFiles.dictionaryID = "DD_SYSTEM_ATTACH2FILE3";
    attachFiles.table = "SYSTEM_ATTACH2FILE3";
    attachFiles.caption = "附件文件";
    attachFiles.fields = {{"ATTACHRUID", 'C', "VARCHAR(40)"}, {"FILERUID", 'C', "VARCHAR(40)"}};
    // The key named here goes into the dictionary; the SQL columns of this link table declare no
    // primary key.
    attachFiles.key = "FILERUID";
    TableDefinition attachments;
    attachments.dictionaryID = "DD_SYSTEM_ATTACH3";
    attachments.table = "SYSTEM_ATTACH3";
    attachments.caption = "附件";
    attachments.fields = {{"RUID", 'C', "VARCHAR(40) PRIMARY KEY"}, {"ATTACHSIZE", 'N', "INTEGER"}};
    attachments.key = "RUID";
    // The framework's own formats; the attachment control looks up its files' icons here.
    TableDefinition formats;
    formats.dictionaryID = "DD_SYSTEM_FORMAT3";
    formats.table = "SYSTEM_FORMAT3";
    formats.caption = "格式";
    formats.fields = {{"RUID", 'C', "VARCHAR(40) PRIMARY KEY"}, {"XMLURL", 'C', "VARCHAR(200)"}, {"HTMLURL", 'C', "VARCHAR(200)"}};
    formats.key = "RUID";
    // The rich-text contents of records (a book's introduction), each under its own RUID.
    TableDefinition contents;
    contents.dictionaryID = "DD_SYSTEM_HTML3";
    contents.table = "SYSTEM_HTML3";
    contents.caption = "超文本";
    contents.fields = {
        {"RUID", 'C', "VARCHAR(40) PRIMARY KEY"}, {"CONTENT", 'C', "TEXT"}, {"IMAGERUIDS", 'C', "VARCHAR(400)"}};
    contents.key = "RUID";
    // The pictures of rich-text contents, their bytes as base64 text, their kind told by those bytes.
    TableDefinition pictures;
    pictures.dictionaryID = "DD_SYSTEM_IMAGE3";
    pictures.table = "SYSTEM_IMAGE3";
    pictures.caption = "图像";
    pictures.fields = {{"RUID", 'C', "VARCHAR(40) PRIMARY KEY"}, {"IMAGEKIND", 'C', "VARCHAR(10)"},
                       {"FILENAME", 'C', "VARCHAR(200)"},        {"FILESIZE", 'N', "INTEGER"},
                       {"CONTENT", 'C', "TEXT"}};
    pictures.key = "RUID";
    // Readers' notes on books, each with a sketch of its own: the binary field the forms' program flows write.
    TableDefinition notes;
    notes.dictionaryID = "DD_BOOKNOTES";
    notes.table = "BOOKNOTES";
    notes.caption = "读书笔记";
    // SKETCH has type 'B' for the forms but lies in a TEXT column.
    notes.fields = {{"RUID", 'C', "VARCHAR(40) PRIMARY KEY"},
                    {"BOOKRUID", 'C', "VARCHAR(40)"},
                    {"NOTE", 'C', "VARCHAR(400)"},
                    {"SKETCH", 'B', "TEXT"}};
    notes.key = "RUID";
    return {books, categories, files, attachFiles, attachments, formats, contents, pictures, notes};
}

namespace
{
// A database made by an earlier version of the demonstration gets what the forms of this one use: the
// books' cover and introduction columns, the files' reference count, and covers where they can be edited.
bool UpgradeDemoDatabase(FormsDatabase &database, std::string &error)
{
    // A query that fails stands for a missing table or column. The first test skips databases
    // without BOOKS, the second those that have the column, and only then is it added. This relies
    // on Scalar testing true whenever the query runs, even for a count of 0, which a new column
    // holding only nulls gives.
    for (const char *column : {"ATTACHRUID", "INTRORUID"})
        if (database.Scalar("SELECT COUNT(*) FROM BOOKS") &&
            !database.Scalar(std::string("SELECT COUNT(") + column + ") FROM BOOKS") &&
            database.Execute(std::string("ALTER TABLE BOOKS ADD COLUMN ") + column + " VARCHAR(40)") < 0)
        {
            error = database.LastError();
            return false;
        }
    // Without this table there is nothing to upgrade: PrepareDemoDatabase creates it afterwards
    // with the reference count and the present cover paths.
    if (!database.Scalar("SELECT COUNT(*) FROM SYSTEM_FILE3"))
        return true;
    // The column is added first and then filled by counting each file's links: a file named by one
    // link row gets 1, one named by none gets 0.
    if (!database.Scalar("SELECT COUNT(REFCOUNT) FROM SYSTEM_FILE3") &&
        (database.Execute("ALTER TABLE SYSTEM_FILE3 ADD COLUMN REFCOUNT INTEGER") < 0 ||
         database.Execute("UPDATE SYSTEM_FILE3 SET REFCOUNT=(SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE "
                          "SYSTEM_ATTACH2FILE3.FILERUID=SYSTEM_FILE3.RUID)") < 0))
    {
        error = database.LastError();
        return false;
    }
    // Only a row still holding the former path is changed, attach/covers/B01.png to
    // files/covers/B01.png for the first book, so running this again changes nothing. An update
    // that matches no row is no failure; only a negative result is. The picture itself is not
    // moved, as WriteDemoFileSet writes covers at the new place.
    for (int row = 0; row < kDemoRowCount; ++row)
        if (database.Execute("UPDATE SYSTEM_FILE3 SET LOCATION=? WHERE RUID=? AND LOCATION=?",
                             {CoverLocation(row), CoverFileRUID(row), FormerCoverLocation(row)}) < 0)
        {
            error = database.LastError();
            return false;
        }
    return true;
}
} // namespace

namespace
{
// The rows a new table of the demonstration starts with: a statement and the values of each row.
std::vector<std::pair<std::string, BoundValues>> FirstRows(const std::string &table)
{
    // Stays empty for tables that start without rows, such as BOOKNOTES. In the loops below the
    // table's name is part of the condition, so a loop meant for another table ends before its
    // first pass.
    std::vector<std::pair<std::string, BoundValues>> rows;
    for (int row = 0; table == "BOOKS" && row < kDemoRowCount; ++row)
    {
        const DemoBook &book = kBooks[row];
        // INTRORUID is not named, so a new book starts with a null introduction.
        rows.push_back({"INSERT INTO BOOKS (RUID, TITLE, AUTHOR, CATEGORY, PUBLISHED, AVAILABLE, ATTACHRUID) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {BookRUID(row), book.title, book.author, book.category, book.published,
                         std::to_string(book.available), CoverAttachRUID(row)}});
    }
    // The count of 1 stands for the single link row that SYSTEM_ATTACH2FILE3 gets for this file;
    // the two have to agree.
    for (int row = 0; table == "SYSTEM_FILE3" && row < kDemoRowCount; ++row)
        rows.push_back({"INSERT INTO SYSTEM_FILE3 (RUID, FILETYPE, FILENAME, FILESIZE, LOCATION, REFCOUNT) "
                        "VALUES (?, ?, ?, ?, ?, ?)",
                        {CoverFileRUID(row), "PNG", kCoverFileName, std::to_string(CoverBytes(row).size()),
                         CoverLocation(row), "1"}});
    for (int row = 0; table == "SYSTEM_ATTACH3" && row < kDemoRowCount; ++row)
        rows.push_back({"INSERT INTO SYSTEM_ATTACH3 (RUID, ATTACHSIZE) VALUES (?, ?)",
                        {CoverAttachRUID(row), std::to_string(CoverBytes(row).size())}});
    for (int row = 0; table == "SYSTEM_ATTACH2FILE3" && row < kDemoRowCount; ++row)
        rows.push_back({"INSERT INTO SYSTEM_ATTACH2FILE3 (ATTACHRUID, FILERUID) VALUES (?, ?)",
                        {CoverAttachRUID(row), CoverFileRUID(row)}});
    // The codes are C1 to C5, so sorting by code keeps the order of kCategories. As text, a tenth
    // code "C10" would sort between C1 and C2.
    for (std::size_t row = 0; table == "CATEGORIES" && row < std::size(kCategories); ++row)
        rows.push_back({"INSERT INTO CATEGORIES (CODE, NAME) VALUES (?, ?)",
                        {"C" + std::to_string(row + 1), std::string(kCategories[row])}});
    if (table == "SYSTEM_FORMAT3")
        rows.push_back({"INSERT INTO SYSTEM_FORMAT3 (RUID, XMLURL) VALUES (?, ?)", {"ICON_PNG", kPictureIconURL}});
    return rows;
}
} // namespace

// Can be called again on a database in use: existing tables keep their rows and only missing ones
// are made. Each table has its own transaction, so after a failure the tables made before it
// remain, and the next call goes on with the rest.
bool PrepareDemoDatabase(FormsDatabase &database, std::string &error)
{
    if (!UpgradeDemoDatabase(database, error))
        return false;
    for (const TableDefinition &table : DemoTables())
    {
        if (database.Scalar("SELECT COUNT(*) FROM " + table.table))
            continue;
        // Joins name and SQL type of each field; for CATEGORIES this gives "CODE VARCHAR(8)
        // PRIMARY KEY, NAME VARCHAR(20)".
        std::string columns;
        for (const TableField &field : table.fields)
            columns += (columns.empty() ? "" : ", ") + field.name + " " + field.sqlType;
        // Table and first rows belong in one transaction because the test above asks only whether
        // the table exists: one left half filled would count as finished on the next call. After
        // the first failure made stays false and the remaining inserts are skipped.
        bool made = database.Begin() && database.Execute("CREATE TABLE " + table.table + " (" + columns + ")") >= 0;
        for (const auto &[sql, values] : FirstRows(table.table))
            made = made && database.Execute(sql, values) >= 0;
        if (!made)
        {
            // The message is read before the rollback, which is a database operation of its own
            // and could replace it.
            error = database.LastError();
            database.Rollback();
            return false;
        }
        if (!database.Commit())
        {
            error = database.LastError();
            return false;
        }
    }
    return true;
}

namespace
{
// Writes the files one after the other and stops at the first failure, leaving those already
// written. Apart from the covers, everything is written anew on each call, so changes made by hand
// to pages or formats are lost.
bool WriteDemoFileSet(const std::string &folder, std::string &error)
{
    const QString root = QString::fromStdString(folder) + "/";
    std::string page;
    std::string recordPage;
    std::string dropDownPage;
    // All three pages are converted before the first file is written, so a text that does not fit
    // the code page leaves the folder untouched.
    if (!platform::Utf8ToAnsi(kBooksPage, page) || !platform::Utf8ToAnsi(kBookPage, recordPage) ||
        !platform::Utf8ToAnsi(kDropDownPage, dropDownPage))
    {
        error = "the demonstration page is not GBK text";
        return false;
    }
    // The chain ends at the first write that fails, with error already set by WriteFile. Each
    // format's file bears the id stored inside it, so the two must be changed together.
    if (!WriteFile(root + kDemoPage, QByteArray::fromStdString(page), error) ||
        !WriteFile(root + kRecordPage, QByteArray::fromStdString(recordPage), error) ||
        !WriteFile(root + "format/system/public/popupdatagrid.htm", QByteArray::fromStdString(dropDownPage), error) ||
        !WriteFile(root + "format/release/format2/" + kDemoFormatID + ".xml", FormFormat(), error) ||
        !WriteFile(root + "format/release/format2/" + kRecordFormatID + ".xml", RecordFormat(), error) ||
        !WriteFile(root + "format/release/format2/SYSTEM_DROPDOWNMENU.xml",
                   FormatFile(NewFormFormat("SYSTEM_DROPDOWNMENU", "菜单").Get()), error) ||
        !WriteFile(root + "format/release/format2/SYSTEM_DDCOLUMNSETUP_WND.xml", ColumnSetupFormat(), error) ||
        !WriteFile(root + "format/release/format2/SYSTEM_RICHTEXT_TOOLBAR.xml", RichTextToolbarFormat(), error))
        return false;
    // Dictionaries lie in the same folder as the control formats, each named by its dictionary id;
    // DD_BOOKS.xml is the one the grid and the record form name.
    for (const TableDefinition &table : DemoTables())
        if (!WriteFile(root + "format/release/format2/" + QString::fromStdString(table.dictionaryID) + ".xml",
                       DictionaryFile(table), error))
            return false;
    for (const auto &[name, color] : {std::pair{"icon_dd_edit", Qt::darkYellow}, std::pair{"icon_dd_cur", Qt::darkGreen},
                                      std::pair{"icon_dd_newrec", Qt::darkCyan}})
        if (!WriteFile(root + "format/release/format1/" + name + ".gif", Icon(color), error))
            return false;
    // The constant begins with a slash, so none is written after "format". The same constant goes
    // into the database as the address of the ICON_PNG row.
    if (!WriteFile(root + "format" + kPictureIconURL, Icon(Qt::darkGray), error))
        return false;
    // A cover is written once: an edited cover stays as its user stored it.
    for (int row = 0; row < kDemoRowCount; ++row)
        if (const QString cover = root + QString::fromStdString(CoverLocation(row));
            !QFileInfo::exists(cover) && !WriteFile(cover, CoverBytes(row), error))
            return false;
    // An empty list counts as failure, and the message is then left to FrameworkFiles. These files
    // come last, so one with the path of a file written above would replace it.
    const std::vector<FrameworkFile> framework = FrameworkFiles(error);
    if (framework.empty())
        return false;
    for (const FrameworkFile &file : framework)
        if (!WriteFile(root + file.path, file.bytes, error))
            return false;
    return true;
}
} // namespace

// The entry point for the files. Registration has to come before the first format is built, so it
// stands ahead of the call that builds them all.
bool WriteDemoFiles(const std::string &folder, std::string &error)
{
    // The control format's items belong to the form side's data types.
    RegisterHtmlDataTypes();
    // Building and serializing sections can report failure by throwing CThrow, which becomes a
    // false result here. Its text is converted to UTF-8, as in the messages of WriteFile;
    // exceptions of other types pass through to the caller.
    try
    {
        return WriteDemoFileSet(folder, error);
    }
    catch (const CThrow &failure)
    {
        error = platform::ToUtf8(failure.GetErrorText());
        return false;
    }
}
} // namespace formsservice
