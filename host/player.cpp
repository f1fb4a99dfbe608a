/*
 * Plays a parsed script against an open dialog through its registered properties and commands, and
 * holds the helpers that list names, draw image items and save result images. When a session is
 * handed to the player, it resolves the data source of each step, validates the whole script, and
 * only then runs the steps in order. Reads during a run go through the session kept in g_playing,
 * so that announcements can trigger rereads. After each step, pending calls, announcements and
 * messages are written out before the next step starts. A failed step ends the dialog as cancelled
 * and leaves its outcome and error text in the player.
 */
#include "host/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "binding/any.h"
#include "host/extend.h"
#include "host/imageio.h"
#include "host/values.h"
#include "platform/color/colorspec.h"
#include "platform/painting/dc.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"
#include "platform/painting/marker.h"
#include "platform/skia/rsvdc.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/property_access.h"
#include "platform/uiframework/uimanager.h"
#include "platform/xml/wxml.h"

namespace evkhost {

namespace {

std::string U8(std::wstring_view w) {
    return VtlPlatform::ToUtf8(w);
}
std::string Quoted(std::wstring_view w) {
    return "\"" + U8(w) + "\"";
}

// Looks at position 0 only, so a string without the prefix is not searched to its end.
bool StartsWith(const std::wstring& s, const wchar_t* p) {
    return s.rfind(p, 0) == 0;
}

// Gives a tail to append to an "unknown name" message, with at most three suggestions. It is empty
// when nothing is near, so callers add it without a test.
std::string NearestText(const std::wstring& name, const std::vector<std::wstring>& names) {
    auto near = NearestNames(name, names, 3);
    if (near.empty()) return "";
    std::string s = "; nearest registered names: ";
    for (size_t i = 0; i < near.size(); ++i)
        s += (i ? ", " : "") + Quoted(near[i]);
    return s;
}

// The result of the lookup is dereferenced, so the name must already be known to be a property.
// Callers test IsProperty first, or take the name from ReadRegisteredNames.
const std::type_info& ValueTypeOf(IDataSource* ds, const std::wstring& property) {
    return *Binding::PropertyValueType(ds, property.c_str());
}

ValueKind KindOfProperty(IDataSource* ds, const std::wstring& property) {
    return KindOf(ValueTypeOf(ds, property));
}

// IsProperty comes first because KindOfProperty may only be asked about a registered property.
// Guessed names can therefore be passed here freely.
bool IsNodeProperty(IDataSource* ds, const std::wstring& name) {
    return ds->IsProperty(name) && KindOfProperty(ds, name) == ValueKind::Node;
}

// The list a list-item value is chosen from: the one named in the step, else
// <Name>List or <Name>sList, also with a trailing "Val"/"Value" left out.
std::wstring FindListProperty(IDataSource* ds, const Step& step, std::string& problem) {
    // A list named in the step is final: when it is unknown or is no list, the problem is reported
    // and no other list is guessed.
    if (!step.listProperty.empty()) {
        if (!ds->IsProperty(step.listProperty)) {
            problem = "unknown list property " + Quoted(step.listProperty) +
                      NearestText(step.listProperty, ReadRegisteredNames(ds).properties);
            return {};
        }
        if (!IsNodeProperty(ds, step.listProperty)) {
            problem = Quoted(step.listProperty) + " is not a list (its type is " +
                      TypeName(ValueTypeOf(ds, step.listProperty)) + ")";
            return {};
        }
        return step.listProperty;
    }
    // For a step named FillValue the stems are FillValue and Fill, so the names tried are
    // FillValueList, FillValuesList, FillList and FillsList, in that order. The first one that is
    // a node property wins.
    std::vector<std::wstring> stems = {step.name};
    for (const wchar_t* suffix : {L"Value", L"Val"}) {
        std::wstring sfx(suffix);
        // The name must be longer than the suffix, so a property called just "Value" does not
        // leave an empty stem that would match a property named "List".
        if (step.name.size() > sfx.size() &&
            step.name.compare(step.name.size() - sfx.size(), sfx.size(), sfx) == 0)
            stems.push_back(step.name.substr(0, step.name.size() - sfx.size()));
    }
    for (const auto& stem : stems)
        for (const wchar_t* tail : {L"List", L"sList"})
            if (IsNodeProperty(ds, stem + tail)) return stem + tail;
    // The registered table is asked only after the naming rule has found nothing, and its answer
    // must still be a node property of this data source.
    if (const wchar_t* named = RegisteredItemList(ds->GetDataSourceName(), step.name);
        named && IsNodeProperty(ds, named))
        return named;
    // Nothing fits, so the message offers the other node properties as candidates. The property
    // itself is left out, since it holds the chosen item and not the list.
    std::string lists;
    for (const auto& p : ReadRegisteredNames(ds).properties)
        if (IsNodeProperty(ds, p) && p != step.name) lists += (lists.empty() ? "" : ", ") + Quoted(p);
    problem = "no list found for " + Quoted(step.name) + "; name it with \"in <ListProperty>\"" +
              (lists.empty() ? std::string() : " (lists: " + lists + ")");
    return {};
}

// The session of the run being played. Reads of the played data source go
// through it, so that the properties the script has read are bound, as a
// layout's controls are, and are read again after each announcement.
DialogSession* g_playing = nullptr;

// Without a running session, as when DrawImageItem is called outside a script, the property is
// read directly and nothing is bound.
template <class V> V Read(IDataSource* ds, const wchar_t* name) {
    return g_playing ? g_playing->Get<V>(ds, name) : Binding::GetProperty<V>(ds, name);
}

// A dialog builds a list when the list is first read, and only then knows
// its selected item: before reading or comparing an item, the host reads the
// item's list, as a layout that shows the list would have.
void ReadListOfItem(IDataSource* ds, const Step& step) {
    // Properties of other kinds have no list, so callers can call this for a step without testing
    // its kind.
    if (KindOfProperty(ds, step.name) != ValueKind::Node) return;
    std::string problem;
    std::wstring list = FindListProperty(ds, step, problem);
    // The value is thrown away; the read itself is the point. A missing list is no error here,
    // because an item can still be printed or compared without one.
    if (!list.empty() && list != step.name) Read<WXmlNode>(ds, list.c_str());
}

// The first node under the list (in document order) whose attribute has the value.
WXmlNode FindItem(const WXmlNode& list, const ItemChoice& choice, std::string& available) {
    std::vector<std::wstring> values;
    // All descendants are searched, not just direct children, so items inside groups are found
    // too. When several items carry the same value, the first one is returned.
    for (const WXmlNode& n : list.GetNodes(WXPath(L".//*"))) {
        WXmlValueAccessor a = n.Attribute(choice.attribute);
        // Nodes without the attribute are passed over and do not count as available values, so an
        // empty "available" text means that no node has the attribute.
        if (!a.Exists()) continue;
        if (a.GetString().str() == choice.value) return n;
        values.push_back(a.GetString().str());
    }
    // Reached only when nothing matched. The message shows the first 12 values, and a 13th or
    // later one turns into "...", which keeps errors about long lists readable.
    for (size_t i = 0; i < values.size() && i < 12; ++i)
        available += (i ? ", " : "") + U8(values[i]);
    if (values.size() > 12) available += ", ...";
    return WXmlNode();
}

std::string NodeText(const WXmlNode& n) {
    if (!n.IsValid()) return "(no item)";
    return U8(n.GetXml().str());
}

// Tries the known types one after another and falls back to the type's name, so a value of an
// unexpected type still gives a useful message. Text is quoted, which tells the string "3" from
// the number 3.
std::string DescribeAny(const VtlUtils::Any& a) {
    if (a.IsEmpty()) return "(empty)";
    if (auto* c = a.TryGet<CLR_COLORSPEC>()) return FormatColour(*c);
    if (auto* i = a.TryGet<int>()) return std::to_string(*i);
    if (auto* b = a.TryGet<bool>()) return *b ? "true" : "false";
    if (auto* d = a.TryGet<double>()) return FormatDouble(*d);
    if (auto* t = a.TryGet<VtlStringT>()) return Quoted(t->str());
    if (auto* m = a.TryGet<std::vector<Framework::Marker>>()) return std::to_string(m->size()) + " marker(s)";
    return "(a value of type " + TypeName(a.Type()) + ")";
}

// The type an Any holds, for messages: "markers (std::vector<...>)".
std::string HeldTypeText(const VtlUtils::Any& a) {
    if (a.TryGet<std::vector<Framework::Marker>>()) return "markers (" + TypeName(a.Type()) + ")";
    return "a value of type " + TypeName(a.Type());
}

// The text a text-property step writes or compares: a registered value may be
// named by its caption, @text="caption". Empty, with the problem, when no
// value has that caption.
std::wstring TextValueOf(IDataSource* ds, const Step& step, std::string& problem) {
    // The caption form counts only when the property has registered values and the step has the
    // form @text=...; other text is passed through as written, even when it begins with @ and
    // names another attribute.
    const auto values = RegisteredTextValues(ds->GetDataSourceName(), step.name);
    ItemChoice choice;
    if (values.empty() || !ParseItemChoice(step.value, choice) || choice.attribute != L"text")
        return step.value;
    std::string captions;
    std::vector<std::wstring> all;
    for (const TextValueEntry* e : values) {
        if (choice.value == e->caption) return e->value;
        captions += (captions.empty() ? "" : ", ") + Quoted(e->caption);
        all.emplace_back(e->caption);
    }
    // The captions a slip of a few letters away ("Paper color").
    std::string nearest;
    // The limit handed to NearestNames grows with the caption: "Paper color" has 11 characters and
    // gets 3, while a caption of 5 characters gets the minimum of 2.
    for (const std::wstring& n :
         NearestNames(choice.value, all, 3, std::max<size_t>(2, choice.value.size() / 3)))
        nearest += (nearest.empty() ? "; nearest: " : ", ") + Quoted(n);
    problem = "no value of " + U8(step.name) + " has the caption " + Quoted(choice.value) +
              " (captions: " + captions + nearest + ")";
    // An empty result can also be a legitimate empty text, so a caller that must tell the two
    // apart looks at the problem text, as ValueProblem does.
    return {};
}

// The value of a property as text, for print and for check messages.
std::string ReadAsText(IDataSource* ds, const std::wstring& name) {
    // Each kind is read with exactly its own type through Read, so a printed property is bound to
    // the playing session and is read again after later announcements.
    const wchar_t* n = name.c_str();
    switch (KindOfProperty(ds, name)) {
    case ValueKind::Int:
        return std::to_string(Read<int>(ds, n));
    case ValueKind::Unsigned:
        return std::to_string(Read<unsigned>(ds, n));
    case ValueKind::Double:
        return FormatDouble(Read<double>(ds, n));
    case ValueKind::Bool:
        return Read<bool>(ds, n) ? "true" : "false";
    case ValueKind::Text:
        return Quoted(Read<VtlStringT>(ds, n).str());
    case ValueKind::Node: {
        WXmlNode node = Read<WXmlNode>(ds, n);
        // A node counts as a list when it has children and is not named itemData. An itemData node
        // is a single item even if it has children, and is shown as one piece of XML, as is a list
        // with no children.
        if (node.IsValid() && node.GetNumChildren() > 0 && node.GetName().str() != L"itemData") {
            std::string s = "list of " + std::to_string(node.GetNumChildren()) + " item(s)";
            for (const WXmlNode& c : node.GetChildren())
                s += "\n    " + NodeText(c);
            return s;
        }
        return NodeText(node);
    }
    case ValueKind::Any:
        return DescribeAny(Read<VtlUtils::Any>(ds, n));
    case ValueKind::ImageList: {
        Framework::ImageList list = Read<Framework::ImageList>(ds, n);
        // An absent image list or data context is a normal state of a dialog, so it is described
        // in words instead of failing the step.
        return list ? "image list of " + std::to_string(list->GetCount()) + " item(s)" : "(no image list)";
    }
    case ValueKind::Context: {
        IDataContext* c = Read<IDataContext*>(ds, n);
        return c ? "data context " + Quoted(c->GetName() ? c->GetName() : L"") : "(no data context)";
    }
    case ValueKind::Other:
        break;
    }
    // Reached only for kinds without a text form. The type name lets the reader see why the value
    // itself is not shown.
    return "(a value of type " + TypeName(ValueTypeOf(ds, name)) + ")";
}

// Why a value does not fit the property (empty when it does).
std::string ValueProblem(IDataSource* ds, const Step& step, bool forCheck) {
    // Tests the form of the value only; the parsed results are dropped and the step parses the
    // text again when it runs. Passing this check is what lets RunSet and RunCheck ignore the
    // return values of the parse functions.
    ValueKind kind = KindOfProperty(ds, step.name);
    const std::wstring& v = step.value;
    auto bad = [&](const char* what) {
        return Quoted(v) + " is not " + what + " (" + U8(step.name) + " is " + KindName(kind) + ")";
    };
    int i;
    unsigned u;
    double d;
    bool b;
    CLR_COLORSPEC c;
    ItemChoice choice;
    // Tested before the kinds, because "in <List>" on, say, a number property would otherwise be
    // ignored silently.
    if (!step.listProperty.empty() && kind != ValueKind::Node)
        return "\"in " + U8(step.listProperty) + "\" only goes with a list-item property; " + U8(step.name) +
               " is " + KindName(kind);
    switch (kind) {
    case ValueKind::Int:
        return ParseIntValue(v, i) ? "" : bad("a whole number");
    case ValueKind::Unsigned:
        return ParseUnsignedValue(v, u) ? "" : bad("a whole number of 0 or more");
    case ValueKind::Double:
        return ParseDoubleValue(v, d) ? "" : bad("a number");
    case ValueKind::Bool:
        return ParseBoolValue(v, b) ? "" : bad("0, 1, true or false");
    case ValueKind::Text: {
        std::string problem;
        // Only the problem matters here. It stays empty unless a caption was given that no
        // registered value has.
        TextValueOf(ds, step, problem);
        return problem;
    }
    case ValueKind::Node:
        // Whether such an item exists is left to the run, since earlier steps may change what the
        // list contains. Here only the @attribute=value form is required.
        if (!ParseItemChoice(v, choice)) return bad("a list item (write @attribute=value, e.g. @itemID=3)");
        return "";
    case ValueKind::Any: {
        // An Any property takes values of the type it holds: a colour only
        // where it holds a colour (or nothing yet).
        VtlUtils::Any held = Read<VtlUtils::Any>(ds, step.name.c_str());
        // An empty Any is accepted, because it does not yet fix a type. If it holds something
        // other than a colour, the message names the held type.
        if (!held.IsEmpty() && !held.TryGet<CLR_COLORSPEC>())
            return std::string(forCheck ? "cannot check " : "cannot write ") + U8(step.name) +
                   " with a colour: it holds " + HeldTypeText(held);
        if (!ParseColour(v, c))
            return bad("a colour (#rrggbb, rgb(r,g,b), gray(g), cmyk(...), hsb(...), hls(...), cmy(...), "
                       "cmyk255(...), bw(0|1), lab(...))");
        return "";
    }
    default:
        break;
    }
    return std::string(forCheck ? "cannot check " : "cannot write ") + U8(step.name) + ": its type is " +
           TypeName(ValueTypeOf(ds, step.name));
}

// Collects the candidates for a draw step that names no image list. Both Validate and
// DrawImageItem accept the result only when it has exactly one entry.
std::vector<std::wstring> ImageListProperties(IDataSource* ds) {
    std::vector<std::wstring> out;
    for (const auto& p : ReadRegisteredNames(ds).properties)
        if (KindOfProperty(ds, p) == ValueKind::ImageList) out.push_back(p);
    return out;
}

// Ends the script at the current step. Its text is complete, so operator() adds only the step's
// origin, while for other exceptions it adds the step's text as well. The flag is true only for a
// check whose value differs, which gives the outcome CheckFailed instead of Error.
class StepFailure : public std::runtime_error {
public:
    StepFailure(const std::string& m, bool check) : std::runtime_error(m), checkFailed(check) {}
    bool checkFailed;
};

} // namespace

void SaveResultImage(IDataSource* ds, _RIMAGE* (*resultImage)(IDataSource*),
                     const std::filesystem::path& path) {
    // The getter is optional: a dialog without one is treated like a dialog that has no image at
    // the moment.
    _RIMAGE* image = resultImage ? resultImage(ds) : nullptr;
    if (!image) throw std::runtime_error("the dialog holds no result image");
    try {
        WritePngFile(image, path);
    } catch (const ImageError& e) {
        // The getter is called with null once the image is done with, after a failed write as well
        // as after a good one. The image must not be used after this call, so it comes after
        // WritePngFile.
        resultImage(nullptr);
        throw std::runtime_error(e.what());
    }
    resultImage(nullptr);
}

std::wstring FindOkCommand(IDataSource* ds) {
    // The name is matched without regard to case, but the registered spelling is returned, which
    // is the one to call. A command of that name that takes arguments does not count. An empty
    // result means the dialog can be accepted without calling a command.
    for (const auto& c : ReadRegisteredNames(ds).commands)
        if (VtlStringT(c).CompareNoCase(L"onOK") == 0 &&
            ds->GetDynamicType(c)->ValueType() == typeid(void (*)()))
            return c;
    return {};
}

std::unique_ptr<Framework::ImageDC> DrawImageItem(IDataSource* ds, const std::wstring& nameProperty,
                                                  const std::wstring& imageListProperty, int w, int h) {
    std::wstring listName = imageListProperty;
    // Guessing is allowed only when there is one candidate. With none or several the caller must
    // name the list.
    if (listName.empty()) {
        auto lists = ImageListProperties(ds);
        if (lists.size() != 1) throw std::runtime_error("the data source has no single image list");
        listName = lists.front();
    }
    Framework::ImageList list = Read<Framework::ImageList>(ds, listName.c_str());
    // An item from a list names its picture in its icon attribute, while a text property holds the
    // picture's name itself.
    VtlStringT item = KindOfProperty(ds, nameProperty) == ValueKind::Node
                          ? Read<WXmlNode>(ds, nameProperty.c_str()).Attribute(L"icon").GetString()
                          : Read<VtlStringT>(ds, nameProperty.c_str());
    Framework::IImage* image = list ? list->GetItem(item) : nullptr;
    if (!image)
        throw std::runtime_error(U8(listName) + " holds no image named " + Quoted(item.str()) +
                                 " (the value of " + U8(nameProperty) + ")");
    // The size is taken as a pair: if either number is missing, both are replaced. A request of
    // 200 x 0 for an image of 640 x 480 gives 640 x 480, not a scaled 200 x 150. An image that
    // reports no width or height gets 400 or 300 for that side.
    if (w <= 0 || h <= 0) {
        w = image->GetWidth() > 0 ? image->GetWidth() : 400;
        h = image->GetHeight() > 0 ? image->GetHeight() : 300;
    }
    auto dc = std::make_unique<Framework::ImageDC>(w, h);
    if (!dc->get()) {
        // The image from GetItem is released here as well as after drawing, because this exit
        // skips the release below.
        image->Release();
        throw std::runtime_error("cannot make a picture of " + std::to_string(w) + " x " + std::to_string(h));
    }
    // The picture starts out white, so parts the image leaves transparent or does not cover come
    // out white in the file.
    Framework::ClearDC(*dc, 0xFFFFFFFFu);
    Framework::IImage::DrawParams params{};
    // The target rectangle is the whole picture, so the requested size decides how large the image
    // is drawn.
    params.rect = RECT{0, 0, w, h};
    Framework::DrawImage(*image, Framework::MakeRSVCDC(dc->get()), params);
    // Released only after drawing, which still needs the image. The returned DC holds the drawn
    // pixels and belongs to the caller.
    image->Release();
    return dc;
}

RegisteredNames ReadRegisteredNames(IDataSource* ds) {
    RegisteredNames r;
    // A null data source yields two empty lists, so callers can loop over the result without a
    // test.
    if (!ds) return r;
    for (const VtlStringT& n : ds->GetNames()) {
        const std::wstring& s = n.str();
        // Names beginning with get_ or put_ are left out, so they appear neither in listings nor
        // among the suggestions for a mistyped name. Names that are neither a property nor a
        // command are dropped below.
        if (StartsWith(s, L"get_") || StartsWith(s, L"put_")) continue;
        if (ds->IsProperty(s))
            r.properties.push_back(s);
        else if (Binding::IsCommand(ds, s.c_str()))
            r.commands.push_back(s);
    }
    return r;
}

void PrintRegisteredNames(IDataSource* ds, std::ostream& out) {
    RegisteredNames names = ReadRegisteredNames(ds);
    out << "  data source " << U8(ds->GetDataSourceName() ? ds->GetDataSourceName() : L"") << ": "
        << names.properties.size() << " properties, " << names.commands.size() << " commands\n";
    for (const auto& p : names.properties) {
        const std::type_info& t = ValueTypeOf(ds, p);
        ValueKind k = KindOf(t);
        // KindName has a word for the kinds a script can deal with; for the rest the type's own
        // name says more.
        std::string type = k == ValueKind::Other ? TypeName(t) : KindName(k);
        out << "    property " << U8(p) << " : " << type << (ds->IsWritableProperty(p) ? "" : " (read-only)")
            << "\n";
        // A list shows its entries: the attribute a script selects them by,
        // and their captions.
        if (k == ValueKind::Node && !ds->IsWritableProperty(p)) {
            WXmlNode list;
            try {
                list = Binding::GetProperty<WXmlNode>(ds, p.c_str());
            } catch (const std::exception&) {
                // A list that cannot be read costs only its entries. The property line is already
                // written and the listing goes on with the next property.
                continue;
            }
            if (!list.IsValid() || list.GetName().str() == L"itemData") continue;
            for (const WXmlNode& n : list.GetChildren()) {
                std::string line = "      item";
                // Prints the attributes in the form a step accepts, so an entry shown as @itemID=3
                // can be copied into a set step. The caption comes from the text attribute, or
                // else from the node's own text.
                for (const wchar_t* attr : {L"itemID", L"index"})
                    if (n.Attribute(attr).Exists())
                        line += " @" + U8(attr) + "=" + U8(n.Attribute(attr).GetString().str());
                if (n.Attribute(L"text").Exists())
                    line += " @text=" + Quoted(n.Attribute(L"text").GetString().str());
                else if (!n.GetText().str().empty())
                    line += " " + Quoted(n.GetText().str());
                out << line << "\n";
            }
        }
        // A text property of a set of identifiers shows them with their captions.
        if (k == ValueKind::Text)
            for (const TextValueEntry* e : RegisteredTextValues(ds->GetDataSourceName(), p))
                out << "      value " << U8(e->value) << " @text=" << Quoted(e->caption) << "\n";
    }
    for (const auto& c : names.commands) {
        // The signature decides which form of the call step fits: with x, y and direction, or
        // without arguments. Validate makes the same test.
        bool args = ds->GetDynamicType(c)->ValueType() == typeid(void (*)(double, double, int));
        out << "    command  " << U8(c) << (args ? " x y direction" : "") << "\n";
    }
}

ScriptPlayer::ScriptPlayer(std::vector<Step> steps, std::ostream& out, std::ostream& err,
                           std::filesystem::path baseDir)
    : steps_(std::move(steps)), out_(out), err_(err), baseDir_(std::move(baseDir)),
      messages_(VtlComponent::MessageMgr::GetShownMessages().size()) {}

// A name "DataSource.Name" addresses another data source of the dialog's
// context (a page of the dialog); the step then acts there, by the bare name.
static IDataSource* StepTarget(IDataSource* main, Step& step) {
    // Only the step's main name is split. A list or image list named in the same step is then
    // looked up in the data source found here.
    const size_t dot = step.name.find(L'.');
    IDataContext* context = main ? main->GetDataContext() : nullptr;
    // A name without a dot, or with a leading dot, stays with the main data source. If the part
    // before the dot names no data source, the full name is kept too, so Validate reports it just
    // as the script has it.
    if (dot == std::wstring::npos || dot == 0 || !context) return main;
    IDataSource* other = context->FindDataSource(step.name.substr(0, dot).c_str());
    if (!other) return main;
    // The step itself is changed: "Page.Width" becomes "Width" and the returned source is that of
    // Page. Only the first dot splits, so "Page.A.B" leaves "A.B".
    step.name = step.name.substr(dot + 1);
    return other;
}

std::vector<ScriptError> ScriptPlayer::Validate(IDataSource* main) const {
    std::vector<ScriptError> errors;
    // Collects the problems of all steps instead of stopping at the first, so a script can be
    // corrected in one go. Steps are judged by the dialog's state before the first step, not by
    // what earlier steps will do.
    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        // targets_ runs parallel to steps_ once operator() has resolved the names; before that it
        // is empty and the main data source stands in.
        IDataSource* ds = i < targets_.size() ? targets_[i] : main;
        RegisteredNames names = ReadRegisteredNames(ds);
        const std::string source = Quoted(ds->GetDataSourceName() ? ds->GetDataSourceName() : L"");
        auto add = [&](const std::string& m) { errors.emplace_back(s.origin, m); };
        // Reports the problem itself and returns false, so a caller only has to leave its case. A
        // command used as a property gets a hint to the call step instead of a list of similar
        // names.
        auto needProperty = [&](const std::wstring& name) {
            if (ds->IsProperty(name)) return true;
            if (Binding::IsCommand(ds, name.c_str()))
                add(Quoted(name) + " is a command of " + source + ", not a property (use: call " + U8(name) +
                    ")");
            else
                add("unknown property " + Quoted(name) + " of " + source +
                    NearestText(name, names.properties));
            return false;
        };
        switch (s.kind) {
        case StepKind::Set:
        case StepKind::Check: {
            if (!needProperty(s.name)) break;
            // Check and print work on read-only properties; only set needs a writable one.
            if (s.kind == StepKind::Set && !ds->IsWritableProperty(s.name)) {
                add("property " + Quoted(s.name) + " of " + source + " is read-only");
                break;
            }
            std::string p = ValueProblem(ds, s, s.kind == StepKind::Check);
            if (!p.empty()) {
                add(p);
                break;
            }
            // A set step takes its item from a list, so it cannot run without one. A check on an
            // item needs no list, and ReadListOfItem passes over a missing one.
            if (s.kind == StepKind::Set && KindOfProperty(ds, s.name) == ValueKind::Node) {
                std::string problem;
                if (FindListProperty(ds, s, problem).empty()) add(problem);
            }
            break;
        }
        case StepKind::Print:
            needProperty(s.name);
            break;
        case StepKind::Call: {
            if (!Binding::IsCommand(ds, s.name.c_str())) {
                if (ds->IsProperty(s.name))
                    add(Quoted(s.name) + " is a property of " + source + ", not a command");
                else
                    add("unknown command " + Quoted(s.name) + " of " + source +
                        NearestText(s.name, names.commands));
                break;
            }
            // Compared without regard to case, as FindOkCommand finds it, so another spelling does
            // not get round the ok step. The test for empty covers dialogs that have no OK
            // command.
            if (VtlStringT(s.name).CompareNoCase(FindOkCommand(ds).c_str()) == 0 &&
                !FindOkCommand(ds).empty()) {
                add(Quoted(s.name) +
                    " is the dialog's OK command: use the ok step, which calls it and ends the script "
                    "(so that a run that fails saves nothing)");
                break;
            }
            bool takesArgs = ds->GetDynamicType(s.name)->ValueType() == typeid(void (*)(double, double, int));
            // Catches both directions: arguments given to a plain command, and a command with
            // arguments called without them.
            if (takesArgs != s.hasArgs)
                add("command " + Quoted(s.name) +
                    (takesArgs ? " takes x y direction" : " takes no arguments"));
            break;
        }
        case StepKind::Draw: {
            if (!needProperty(s.name)) break;
            if (KindOfProperty(ds, s.name) != ValueKind::Text &&
                KindOfProperty(ds, s.name) != ValueKind::Node) {
                add("draw needs a property that holds an image name (text, or a list item's @icon); " +
                    U8(s.name) + " is " + KindName(KindOfProperty(ds, s.name)));
                break;
            }
            // A named image list must be a property of the same data source and of the right kind.
            // Without a name the data source must have exactly one, the rule DrawImageItem applies
            // again when the step runs.
            if (!s.imageList.empty()) {
                if (!needProperty(s.imageList)) break;
                if (KindOfProperty(ds, s.imageList) != ValueKind::ImageList)
                    add(Quoted(s.imageList) + " is not an image list");
            } else {
                auto lists = ImageListProperties(ds);
                if (lists.size() != 1)
                    add(std::string(lists.empty() ? "the data source has no image list"
                                                  : "the data source has several image lists") +
                        "; name one with \"from <ImageListProperty>\"");
            }
            break;
        }
        case StepKind::Save:
            // The image is really requested here, to learn whether there is one, and the getter is
            // then called with null as it is after a save.
            if (!resultImage_ || !resultImage_(ds))
                add("save: this dialog holds no result image the host can save");
            if (resultImage_) resultImage_(nullptr);
            break;
        case StepKind::Custom:
            // A custom step may come without a validate function; its problems then show only when
            // it runs. An empty text from the function means the step is in order.
            if (s.custom && s.custom->functions.validate) {
                std::string p = s.custom->functions.validate(ds, s);
                if (!p.empty()) add(p);
            }
            break;
        case StepKind::Ok:
        case StepKind::Cancel:
            break;
        }
    }
    return errors;
}

void ScriptPlayer::Flush(DialogSession& s) {
    const auto& a = s.Announcements();
    const auto& reads = s.Rereads();
    // shown_ counts the announcements already printed, so calling this again writes only the new
    // ones. It also advances when the rereads are skipped.
    for (; shown_ < a.size(); ++shown_) {
        out_ << "  announce " << U8(a[shown_].source.str()) << ": " << U8(a[shown_].names.str()) << "\n";
        if (!verbose_) continue;
        std::string line;
        // Rereads refer to their announcement by index, which is why they are matched against
        // shown_ before it moves on.
        for (const DialogSession::Reread& r : reads)
            if (r.announcement == shown_)
                line += (line.empty() ? "" : ", ") + U8(r.property.str()) + (r.failed ? " (failed)" : "");
        if (!line.empty()) out_ << "    read again: " << line << "\n";
    }
    out_.flush();
}

void ScriptPlayer::PrintMessages() {
    // The record is shared by the whole process. The constructor starts messages_ at its current
    // length, so messages shown before the player was made are not reported as part of this run.
    const auto shown = VtlComponent::MessageMgr::GetShownMessages();
    if (shown.size() < messages_) messages_ = 0; // the record was cleared: all are new
    for (; messages_ < shown.size(); ++messages_)
        out_ << "  message: " << U8(shown[messages_].text.str()) << "\n";
    out_.flush();
}

void ScriptPlayer::operator()(DialogSession& session) {
    // A player plays one dialog. depth_ catches dialogs opened while a step is running, when
    // outcome_ is still NotRun; outcome_ catches a dialog that opens after the run has ended. Both
    // are cancelled at once and leave the recorded outcome alone.
    if (depth_ > 0 || outcome_ != PlayOutcome::NotRun) {
        out_ << "  dialog " << U8(session.Dialog().GetText().str())
             << " opened from inside the run: cancelled (the script plays one dialog)\n";
        session.End(false);
        return;
    }
    ++depth_;
    DialogSession* const outer = g_playing;
    g_playing = &session;
    // Restores the depth and the previous session on each way out, exceptions included. Otherwise
    // g_playing would point to a session that is gone, and later reads would go through it.
    struct Leave {
        int& d;
        DialogSession* outer;
        ~Leave() {
            --d;
            g_playing = outer;
        }
    } leave{depth_, outer};
    // Announcements are counted per session, so the count starts at zero here, unlike messages_.
    shown_ = 0;
    IDataSource* ds = nullptr;
    try {
        ds = session.Source();
    } catch (const std::exception& e) {
        outcome_ = PlayOutcome::Error;
        error_ = std::string("the dialog has no data source: ") + e.what();
        session.End(false);
        return;
    }
    out_ << "dialog " << U8(session.Dialog().GetText().str()) << " opened on data source "
         << U8(ds->GetDataSourceName() ? ds->GetDataSourceName() : L"") << "\n";
    // Whatever the dialog announced or showed while opening is written now, so it is not mistaken
    // for an effect of the first step.
    Flush(session);
    PrintMessages();

    targets_.clear();
    // Must come before Validate, which expects the bare names and their targets. The steps are
    // rewritten in place, one target for each step in the same order.
    for (Step& step : steps_)
        targets_.push_back(StepTarget(ds, step));
    std::vector<ScriptError> problems = Validate(ds);
    // One faulty step keeps the whole script from running, so no property is set halfway. The
    // problems are joined into one text with a line for each.
    if (!problems.empty()) {
        outcome_ = PlayOutcome::Error;
        for (size_t i = 0; i < problems.size(); ++i)
            error_ += (i ? "\n" : "") + std::string(problems[i].what());
        session.End(false);
        return;
    }

    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        auto start = std::chrono::steady_clock::now();
        try {
            // The handlers for ok and cancel end the session and set the outcome themselves; the
            // others only return or throw.
            Run(session, targets_[i], step);
        } catch (const StepFailure& f) {
            Flush(session);
            // A step of a dialog's own reports the messages it failed on.
            if (step.kind != StepKind::Custom) PrintMessages();
            outcome_ = f.checkFailed ? PlayOutcome::CheckFailed : PlayOutcome::Error;
            error_ = step.origin.ToString() + ": " + f.what();
            session.End(false);
            return;
        } catch (const std::exception& e) {
            Flush(session);
            if (step.kind != StepKind::Custom) PrintMessages();
            outcome_ = PlayOutcome::Error;
            // This text comes from the framework or the library and may not say what was being
            // done, so the step's own text is put in front of it.
            error_ = step.origin.ToString() + ": " + step.text + ": " + e.what();
            session.End(false);
            return;
        }
        // Calls posted for the user-interface thread run between steps, as
        // a message loop would run them.
        session.ProcessPending();
        // Comes after the pending calls, so that announcements and messages they cause are listed
        // under the step that posted them.
        Flush(session);
        PrintMessages();
        // The time covers the step, its pending calls and the output. Steps that fail are not
        // reported, since their handlers have already returned.
        if (observer_)
            observer_(i, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The session is already ended here. Going on would run steps on a closed dialog, or reach
        // the code below that cancels one that was just accepted.
        if (step.kind == StepKind::Ok || step.kind == StepKind::Cancel) return;
    }
    out_ << "  the script ended without ok or cancel: the dialog is cancelled\n";
    outcome_ = PlayOutcome::Cancelled;
    session.End(false);
}

void ScriptPlayer::RunSet(DialogSession& session, IDataSource* ds, const Step& step) {
    const wchar_t* name = step.name.c_str();
    const std::wstring& v = step.value;
    // The step is echoed before it acts, so the announcements it causes appear beneath it.
    out_ << "> " << step.text << "\n";
    switch (KindOfProperty(ds, step.name)) {
    case ValueKind::Int: {
        int x = 0;
        // The result is not tested because Validate has already accepted the text. The same holds
        // for the other parse calls in this function.
        ParseIntValue(v, x);
        Binding::PutProperty<int>(ds, name, x);
        break;
    }
    case ValueKind::Unsigned: {
        unsigned x = 0;
        ParseUnsignedValue(v, x);
        Binding::PutProperty<unsigned>(ds, name, x);
        break;
    }
    case ValueKind::Double: {
        double x = 0;
        ParseDoubleValue(v, x);
        // A value the dialog ignores leaves its own value; the host says so.
        const KeptValueEntry* kept = RegisteredKeptValue(ds->GetDataSourceName(), step.name);
        // Values above the limit are taken normally, so the entry is dropped and the extra reads
        // are saved. With a limit of 0, setting 2 writes without comment; setting 0 while the
        // dialog holds 1.5 reports that it kept 1.5.
        if (kept && x > kept->above) kept = nullptr;
        const double before = kept ? Binding::GetProperty<double>(ds, name) : 0;
        Binding::PutProperty<double>(ds, name, x);
        // Read straight from the binding and not through Read, so that this comparison does not
        // bind the property to the session.
        if (kept && Binding::GetProperty<double>(ds, name) == before)
            out_ << "  the dialog kept its value (" << FormatDouble(before) << "): " << U8(step.name)
                 << " takes only values above " << FormatDouble(kept->above) << "\n";
        break;
    }
    case ValueKind::Bool: {
        bool x = false;
        ParseBoolValue(v, x);
        Binding::PutProperty<bool>(ds, name, x);
        break;
    }
    case ValueKind::Text: {
        std::string problem;
        // A caption is turned into its registered value here. The problem text is ignored, since
        // Validate has already refused unknown captions.
        Binding::PutProperty<VtlStringT>(ds, name, VtlStringT(TextValueOf(ds, step, problem)));
        break;
    }
    case ValueKind::Node: {
        std::string problem, available;
        std::wstring listName = FindListProperty(ds, step, problem);
        if (listName.empty()) throw StepFailure(problem, false);
        ItemChoice choice;
        ParseItemChoice(v, choice);
        // The item must come from the dialog's own list, so the list is read first. Reading may
        // make the dialog build it, and the Flush below shows what that announced before the item
        // is chosen.
        WXmlNode list = Read<WXmlNode>(ds, listName.c_str());
        Flush(session);
        WXmlNode item = FindItem(list, choice, available);
        // Known only now, because the entries of the list may depend on earlier steps. The message
        // separates a wrong value from an attribute that no entry has.
        if (!item.IsValid())
            throw StepFailure("no item of " + U8(listName) + " has @" + U8(choice.attribute) + "=" +
                                  Quoted(choice.value) +
                                  (available.empty() ? std::string(" (no item has that attribute)")
                                                     : " (values: " + available + ")"),
                              false);
        Binding::PutProperty<WXmlNode>(ds, name, item);
        break;
    }
    case ValueKind::Any: {
        CLR_COLORSPEC c;
        ParseColour(v, c);
        try {
            Binding::PutProperty<VtlUtils::Any>(ds, name, VtlUtils::Any(c));
        } catch (const std::bad_cast&) {
            throw StepFailure(U8(step.name) + " does not take a colour (it holds " +
                                  HeldTypeText(Read<VtlUtils::Any>(ds, name)) + ")",
                              false);
        }
        break;
    }
    default:
        throw StepFailure("cannot write " + U8(step.name), false);
    }
}

void ScriptPlayer::RunCall(DialogSession&, IDataSource* ds, const Step& step) {
    const wchar_t* name = step.name.c_str();
    out_ << "> " << step.text << "\n";
    if (step.hasArgs)
        Binding::CallCommand(ds, name, step.x, step.y, step.direction);
    else
        Binding::CallCommand(ds, name);
}

void ScriptPlayer::RunPrint(DialogSession& session, IDataSource* ds, const Step& step) {
    // Comes before the value is read, since the dialog knows the selected item only once the list
    // has been built.
    ReadListOfItem(ds, step);
    std::string text = ReadAsText(ds, step.name);
    // Reading can itself cause announcements. They are written before the value, so the value line
    // stands last.
    Flush(session);
    out_ << U8(step.name) << " = " << text << "\n";
}

void ScriptPlayer::RunCheck(DialogSession& session, IDataSource* ds, const Step& step) {
    const wchar_t* name = step.name.c_str();
    const std::wstring& v = step.value;
    bool same = false;
    std::string actual;
    switch (KindOfProperty(ds, step.name)) {
    case ValueKind::Int: {
        int want = 0, got = Read<int>(ds, name);
        ParseIntValue(v, want);
        same = got == want;
        actual = std::to_string(got);
        break;
    }
    case ValueKind::Unsigned: {
        unsigned want = 0, got = Read<unsigned>(ds, name);
        ParseUnsignedValue(v, want);
        same = got == want;
        actual = std::to_string(got);
        break;
    }
    case ValueKind::Double: {
        double want = 0, got = Read<double>(ds, name);
        ParseDoubleValue(v, want);
        // The tolerance is relative for large numbers and 1e-9 for numbers up to 1. Expecting 1000
        // allows a difference of 1e-6, so 1000.0000005 passes; expecting 0 and getting 1e-8 fails.
        same = std::fabs(got - want) <= 1e-9 * std::max({1.0, std::fabs(got), std::fabs(want)});
        actual = FormatDouble(got);
        break;
    }
    case ValueKind::Bool: {
        bool want = false, got = Read<bool>(ds, name);
        ParseBoolValue(v, want);
        same = got == want;
        actual = got ? "true" : "false";
        break;
    }
    case ValueKind::Text: {
        VtlStringT got = Read<VtlStringT>(ds, name);
        std::string problem;
        // An expected caption is translated to its value first, so the comparison is between
        // stored values and not captions.
        same = got.str() == TextValueOf(ds, step, problem);
        actual = Quoted(got.str());
        break;
    }
    case ValueKind::Node: {
        ItemChoice choice;
        ParseItemChoice(v, choice);
        ReadListOfItem(ds, step);
        WXmlNode got = Read<WXmlNode>(ds, name);
        WXmlValueAccessor a = got.Attribute(choice.attribute);
        // Only the named attribute is compared, so two items that share its value both pass.
        same = got.IsValid() && a.Exists() && a.GetString().str() == choice.value;
        // Three different failures get three texts: nothing selected, the attribute has another
        // value, or the item lacks the attribute. In the last case the whole item is shown, so the
        // reader can pick one that exists.
        actual = !got.IsValid() ? "no item"
                 : a.Exists()   ? "@" + U8(choice.attribute) + "=" + Quoted(a.GetString().str())
                                : "an item without @" + U8(choice.attribute) + ": " + NodeText(got);
        break;
    }
    case ValueKind::Any: {
        CLR_COLORSPEC want;
        ParseColour(v, want);
        VtlUtils::Any got = Read<VtlUtils::Any>(ds, name);
        const CLR_COLORSPEC* c = got.TryGet<CLR_COLORSPEC>();
        // A value that is not a colour makes the check fail instead of raising an error, and
        // DescribeAny then tells what was held.
        same = c && *c == want;
        actual = DescribeAny(got);
        break;
    }
    default:
        throw StepFailure("cannot check " + U8(step.name), false);
    }
    Flush(session);
    if (!same)
        throw StepFailure("check failed: " + U8(step.name) + " is " + actual + ", expected " + U8(v), true);
    out_ << "check " << U8(step.name) << " = " << U8(v) << ": passed\n";
}

void ScriptPlayer::RunDraw(DialogSession& session, IDataSource* ds, const Step& step) {
    std::unique_ptr<Framework::ImageDC> dc;
    try {
        dc = DrawImageItem(ds, step.name, step.imageList, step.width, step.height);
    } catch (const Binding::PropertyError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw StepFailure(e.what(), false);
    }
    std::filesystem::path path = VtlPlatform::ToUtf8(step.path);
    // A relative path is taken from the base directory: out.png with the base "scripts" goes to
    // scripts/out.png. Without a base directory it depends on the current directory of the
    // process.
    if (path.is_relative() && !baseDir_.empty()) path = baseDir_ / path;
    try {
        // The callback writes to the path it is handed, not to the final one, and reports a
        // problem as text; an empty string means the file was written.
        WriteFileAtomically(path, [&dc](const std::filesystem::path& tmp) -> std::string {
            return Framework::WriteDCToPng(*dc, VtlPlatform::FromUtf8(tmp.string()))
                       ? std::string()
                       : std::string("the PNG could not be written");
        });
    } catch (const ImageError& e) {
        throw StepFailure(e.what(), false);
    }
    Flush(session);
    // Recorded only after the write succeeded, so written_ names no file whose step failed.
    written_.push_back(path);
    out_ << "drew " << U8(step.name) << " (" << Framework::GetDCWidth(*dc) << " x "
         << Framework::GetDCHeight(*dc) << ") to " << path.string() << "\n";
}

void ScriptPlayer::RunSave(DialogSession& session, IDataSource* ds, const Step& step) {
    std::filesystem::path path = VtlPlatform::ToUtf8(step.path);
    if (path.is_relative() && !baseDir_.empty()) path = baseDir_ / path;
    try {
        // Uses the same getter that Validate tried, but asks again, because the steps before this
        // one may have changed or removed the image.
        SaveResultImage(ds, resultImage_, path);
    } catch (const std::runtime_error& e) {
        throw StepFailure(e.what(), false);
    }
    Flush(session);
    written_.push_back(path);
    out_ << "saved the result image to " << path.string() << "\n";
}

void ScriptPlayer::RunCustom(DialogSession& session, IDataSource* ds, const Step& step) {
    out_ << "> " << step.text << "\n";
    // Hands the step what it may work with: the session, its target data source, the output, the
    // base directory and source_.
    StepRun run{session, ds, step, out_, baseDir_, source_};
    if (!step.custom || !step.custom->functions.run) throw StepFailure("the step cannot run", false);
    try {
        step.custom->functions.run(run);
    } catch (const Binding::PropertyError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw StepFailure(e.what(), false);
    }
}

void ScriptPlayer::RunOk(DialogSession& session, IDataSource* ds, const Step&) {
    out_ << "> ok\n";
    // The command runs before the session is ended as accepted. If it throws, the lines below are
    // skipped and operator() cancels the dialog and records an error. Dialogs the command opens
    // are cancelled, since depth_ is still above zero.
    std::wstring okCommand = FindOkCommand(ds);
    if (!okCommand.empty()) Binding::CallCommand(ds, okCommand.c_str());
    session.End(true);
    // Set last, so Accepted means that the command returned and the session was ended.
    outcome_ = PlayOutcome::Accepted;
}

void ScriptPlayer::RunCancel(DialogSession& session, IDataSource*, const Step&) {
    out_ << "> cancel\n";
    session.End(false);
    outcome_ = PlayOutcome::Cancelled;
}

void ScriptPlayer::Run(DialogSession& session, IDataSource* ds, const Step& step) {
    // One handler for each kind of step. There is no default, so a compiler that warns about
    // unhandled enumerators can point here when a kind is added.
    switch (step.kind) {
    case StepKind::Set:
        return RunSet(session, ds, step);
    case StepKind::Call:
        return RunCall(session, ds, step);
    case StepKind::Print:
        return RunPrint(session, ds, step);
    case StepKind::Check:
        return RunCheck(session, ds, step);
    case StepKind::Draw:
        return RunDraw(session, ds, step);
    case StepKind::Save:
        return RunSave(session, ds, step);
    case StepKind::Custom:
        return RunCustom(session, ds, step);
    case StepKind::Ok:
        return RunOk(session, ds, step);
    case StepKind::Cancel:
        return RunCancel(session, ds, step);
    }
}

} // namespace evkhost
