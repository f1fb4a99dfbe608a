// The colour-selection holder and the owner protocol around it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "binding/datasource_templates.h"
#include "dialogs/colorselect/color_selection.h"
#include "platform/uiframework/datacontext.h"

namespace {

using colorUI::IColorSelector;
using colorUI::Property;

// Follows a colour-selection holder from creation to destruction. A holder pairs a context, whose
// selector keeps the current colour, with a connection that owns the listener; the selector's list
// refers to the listener only weakly. Attaching an owner makes it findable from the holder's
// context, sets the starting colour and only then connects the listener, so that colour is not
// reported. Detaching takes the owner out again but leaves the listener alive until the holder
// itself goes.
class Owner : public DataSource<Owner> {
public:
    static constexpr const wchar_t* kDataSourceName = L"Owner";
    void FillDataSourceMap() {}
};

// Narrows each component to a byte, so a value outside 0 to 255 wraps: 256 would become 0.
CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

TEST(ColorSelectionHolder, AFreshHolderShowsTheInvalidColour) {
    ColorSelectionHolderPtr holder = CreateColorSelectionHolder();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->context, nullptr);
    EXPECT_FALSE(holder->connection);
    EXPECT_FALSE(holder->context->GetColorSelector().GetColor()->IsValid());
    EXPECT_EQ(ColorSelectionDataContext(holder.get()), holder->context->GetDataContext());
    EXPECT_EQ(ColorSelectionDataContext(nullptr), nullptr);
    DestroyColorSelectionHolder(nullptr); // nothing happens
}

TEST(ColorSelectionHolder, TheAdapterCallsTheListenerAndAnswersTrue) {
    IColorSelector::ListenerList list;
    std::vector<Property> heard;
    ColorSelectorConnection connection =
        ConnectColorSelectorListener(list, [&](IColorSelector&, Property p) { heard.push_back(p); });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(connection.use_count(), 1); // the only strong reference
    ColorSelectionHolderPtr holder = CreateColorSelectionHolder();
    // The weak entry is locked for the length of the call. The listener returns nothing, so the
    // true comes from the adapter around it.
    EXPECT_TRUE((*list[0].lock())(holder->context->GetColorSelector(), Property::Color));
    EXPECT_EQ(heard, std::vector<Property>{Property::Color});
    connection.reset();
    EXPECT_TRUE(list[0].expired());

    ColorSelectorConnection empty = ConnectColorSelectorListener(list, ColorSelectorListener());
    // Connecting an empty listener succeeds; the throw comes only when the adapter is called.
    EXPECT_THROW((*empty)(holder->context->GetColorSelector(), Property::Color), std::bad_function_call);
}

TEST(ColorSelectionHolder, OwnerProtocolFromAttachToDestruction) {
    DataContext parent = DataContext::CreateRoot(L"app", nullptr);
    DataContext child(parent.Get(), L"Dialog");
    Owner* owner =
        AdoptDataSource(child.Get(), Owner::CreateDataSourceInstance(child.GetDataSourceProvider()));
    ASSERT_NE(owner, nullptr);

    ColorSelectionHolderPtr holder = CreateColorSelectionHolder();
    std::vector<CLR_COLORSPEC> heard;
    // The strong reference is moved into the listener, so the weak pointer expires once the
    // listener is gone and does not keep it alive itself.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> listenerAlive = alive;
    AttachColorSelectionOwner(
        *holder, owner, Rgb(1, 2, 3),
        [&heard, alive = std::move(alive)](IColorSelector& s, Property) { heard.push_back(*s.GetColor()); });
    IDataContext* dc = ColorSelectionDataContext(holder.get());
    EXPECT_EQ(dc->FindDataSource(L"Owner"), owner);
    EXPECT_EQ(owner->GetDataContext(), child.Get()); // still the child's
    // The starting colour was set before the listener was connected.
    EXPECT_EQ(*holder->context->GetColorSelector().GetColor(), Rgb(1, 2, 3));
    EXPECT_TRUE(heard.empty());

    holder->context->GetColorSelector().SetColor(Rgb(4, 5, 6));
    EXPECT_EQ(heard, std::vector<CLR_COLORSPEC>{Rgb(4, 5, 6)});

    DetachColorSelectionOwner(*holder, owner);
    EXPECT_EQ(dc->FindDataSource(L"Owner"), nullptr);
    EXPECT_FALSE(listenerAlive.expired());
    holder.reset();
    EXPECT_TRUE(listenerAlive.expired()); // the listener went with the connection
}

// The holder goes connection first: while the listener is destroyed the
// context is still there, and a change it reports then reaches no listener.
TEST(ColorSelectionHolder, DestructionReleasesTheListenerBeforeTheContext) {
    ColorSelectionHolderPtr holder = CreateColorSelectionHolder();
    // The guard is owned by the listener inside this holder, so it refers back with a plain
    // pointer and reads the holder while that is being destroyed.
    ColorSelectionHolder* raw = holder.get();
    struct Seen {
        bool contextThere = false;
        int heardWhileGoing = 0;
        int heard = 0;
    } seen;
    // Destroyed with the listener, it reports one more change.
    struct Guard {
        Guard(ColorSelectionHolder* h, Seen* s) : holder(h), seen(s) {}
        // A copy would run the destructor's report a second time, so the listener shares one guard
        // through a shared pointer.
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ColorSelectionHolder* holder;
        Seen* seen;
        ~Guard() {
            seen->contextThere = holder->context != nullptr;
            if (!holder->context) return;
            const int before = seen->heard;
            holder->context->GetColorSelector().SetColor(Rgb(9, 9, 9));
            // A difference, not the total: the call for (2, 2, 2) has already made the count 1,
            // and only calls caused by (9, 9, 9) matter here.
            seen->heardWhileGoing = seen->heard - before;
        }
    };
    auto guard = std::make_shared<Guard>(raw, &seen);
    // A null owner is accepted and the listener is still connected, as the count of 1 below shows.
    AttachColorSelectionOwner(*holder, nullptr, Rgb(1, 1, 1),
                              [&seen, guard = std::move(guard)](IColorSelector&, Property) { ++seen.heard; });
    holder->context->GetColorSelector().SetColor(Rgb(2, 2, 2));
    ASSERT_EQ(seen.heard, 1);
    holder.reset();
    EXPECT_TRUE(seen.contextThere);
    EXPECT_EQ(seen.heardWhileGoing, 0);
}

} // namespace
