// The colour-selection context: its selector, listeners held weakly, changes
// reported only when the colour changed, and a data context that lists the
// data sources registered with it without owning them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/colorui/color_context.h"
#include "platform/uiframework/property_access.h"

namespace {

using colorUI::IColorSelector;
using colorUI::IColorUIContext;
using colorUI::Property;

CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

// Connects a listener that counts its calls; the returned pointer is the
// only strong reference.
std::shared_ptr<IColorSelector::Listener> Listen(IColorSelector& selector, std::vector<Property>& heard) {
    auto listener = std::make_shared<IColorSelector::Listener>([&heard](IColorSelector&, Property p) {
        heard.push_back(p);
        return true;
    });
    selector.GetListeners().push_back(listener);
    return listener;
}

// A data source of the test's own, to register with the context's data context.
class Probe final : public DataSourceImpl, public IDataSourceBase {
public:
    explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { *destroyed_ = true; }
    const wchar_t* GetDataSourceName() const override { return L"Probe"; }
    IDataSourceBase* GetDataSourceBaseImpl() override { return this; }

private:
    bool* destroyed_;
};

TEST(ColorContext, SelectorReportsOnlyRealChanges) {
    std::unique_ptr<IColorUIContext> context(IColorUIContext::Create());
    ASSERT_NE(context, nullptr);
    IColorSelector& selector = context->GetColorSelector();
    EXPECT_FALSE(selector.GetColor()->IsValid());

    IDataSource* ds = context->GetDataContext()->FindDataSource(IColorUIContext::kSelectorDataSourceName);
    ASSERT_NE(ds, nullptr);
    std::vector<VtlStringT> announced;
    ds->Register(ListenerDelegate::FromCallable([&](const VtlStringT& names) { announced.push_back(names); }),
                 L"*");
    std::vector<Property> heard;
    auto keep = Listen(selector, heard);

    selector.SetColor(CLR_COLORSPEC()); // still invalid: no change
    EXPECT_TRUE(heard.empty());
    // A player sets the colour by the property's name.
    Binding::PutProperty<CLR_COLORSPEC>(ds, L"Color", Rgb(10, 20, 30));
    Binding::PutProperty<CLR_COLORSPEC>(ds, L"Color", Rgb(10, 20, 30));
    EXPECT_EQ(heard, std::vector<Property>{Property::Color});
    EXPECT_EQ(*selector.GetColor(), Rgb(10, 20, 30));
    EXPECT_EQ(Binding::GetProperty<int>(ds, L"IsColorValid"), 1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], VtlStringT(L"Color,ColorModel,IsColorValid"));

    // The model converts the colour; an unknown model is ignored.
    Binding::PutProperty<int>(ds, L"ColorModel", CLR_MODEL_GRAY);
    EXPECT_EQ(*selector.GetColor(), CLR_COLORSPEC().MakeGRAY(18));
    Binding::PutProperty<int>(ds, L"ColorModel", 11);
    Binding::PutProperty<int>(ds, L"ColorModel", CLR_MODEL_GRAY);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_THROW(Binding::PutProperty<int>(ds, L"IsColorValid", 0), Binding::PropertyError);

    // The copy handed out is the caller's.
    auto copy = selector.GetColor();
    selector.SetColor(Rgb(1, 1, 1));
    EXPECT_EQ(*copy, CLR_COLORSPEC().MakeGRAY(18));
}

TEST(ColorContext, ListenersAreHeldWeakly) {
    std::unique_ptr<IColorUIContext> context(IColorUIContext::Create());
    IColorSelector& selector = context->GetColorSelector();
    std::vector<Property> first, second;
    auto a = Listen(selector, first);
    auto b = Listen(selector, second);
    selector.SetColor(Rgb(1, 2, 3));
    a.reset(); // the selector's weak reference expires with it
    selector.SetColor(Rgb(4, 5, 6));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(selector.GetListeners().size(), 1u); // the expired entry was dropped
}

TEST(ColorContext, RegisteredDataSourcesAreListedNotOwned) {
    bool destroyed = false;
    auto* probe = new Probe(&destroyed);
    {
        std::unique_ptr<IColorUIContext> context(IColorUIContext::Create());
        IDataContext* dc = context->GetDataContext();
        ASSERT_EQ(dc->AddDataSource(probe), probe);
        EXPECT_EQ(dc->AddDataSource(probe), nullptr); // once only
        EXPECT_EQ(dc->FindDataSource(L"Probe"), probe);
        EXPECT_EQ(dc->GetDataSources().size(), 2u);
        // Registration does not move the data source into this context.
        EXPECT_EQ(probe->GetDataContext(), nullptr);
        EXPECT_TRUE(dc->RemoveDataSource(probe));
        EXPECT_FALSE(dc->RemoveDataSource(probe));
        EXPECT_EQ(dc->FindDataSource(L"Probe"), nullptr);
        ASSERT_EQ(dc->AddDataSource(probe), probe); // still listed when the context goes
    }
    EXPECT_FALSE(destroyed);
    probe->Destroy();
    EXPECT_TRUE(destroyed);
}

// A listener that destroys the whole context while the selector reports:
// the later listener is not reached and nothing of the selector is touched
// afterwards (the sanitizer build checks the second half).
TEST(ColorContext, AListenerMayDestroyTheContextThatCallsIt) {
    IColorUIContext* context = IColorUIContext::Create();
    IColorSelector& selector = context->GetColorSelector();
    auto killer = std::make_shared<IColorSelector::Listener>([&context](IColorSelector&, Property) {
        delete context;
        context = nullptr;
        return true;
    });
    selector.GetListeners().push_back(killer);
    std::vector<Property> later;
    auto after = Listen(selector, later);
    selector.SetColor(Rgb(9, 9, 9));
    EXPECT_EQ(context, nullptr);
    EXPECT_TRUE(later.empty());
}

} // namespace
