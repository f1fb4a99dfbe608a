// Data sources built on the templates, driven through their registered names
// the way a dialog layout drives them.
#include <gtest/gtest.h>

#include "binding/datasource_templates.h"
#include "binding/properties.h"
#include "support/test_app.h"

namespace {

// Drives data sources by their registered names instead of through their C++ members. SampleDS
// declares properties and commands in FillDataSourceMap; tests create it with a provider, adopt it
// into a context and then inspect its store or let a dialog player read, write and call it. This
// counter and the flag below record how often and in what state declaration ran. Further tests
// cover creation through a registered factory, a declaration that throws, and the matching and
// dispatch rules of listeners.
int g_fills = 0;
bool g_providerSetWhenFilled = false;

class SampleDS : public DataSource<SampleDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"SampleDS";

    void FillDataSourceMap() {
        ++g_fills;
        // Declaring may need the provider, so the flag records whether it was already set at this
        // point.
        g_providerSetWhenFilled = GetDataSourceProvider() != nullptr;
        AddReadOnlyMemberProperty(this, this, L"IsBig", &SampleDS::GetIsBig);
        AddMemberProperty(this, this, L"Value", &SampleDS::GetValue, &SampleDS::SetValue);
        AddMemberProperty(this, this, L"Label", &SampleDS::GetLabel, &SampleDS::SetLabel);
        AddMemberCommand(this, this, L"Reset", &SampleDS::Reset);
        AddMemberCommand(this, this, L"OnZoom", &SampleDS::OnZoom);
    }

    // The limit itself does not count as big: 10 gives 0, 20 gives 1.
    int GetIsBig() { return value_ > 10 ? 1 : 0; }
    double GetValue() { return value_; }
    void SetValue(const double& v) {
        // Writing the same value again returns before the announcement, so listeners hear only of
        // real changes.
        if (v == value_) return;
        value_ = v;
        // IsBig is computed from value_, so it has to be announced together with Value or its
        // listeners would keep a stale result. Both names travel in one announcement.
        UpdateListeners(L"Value,IsBig");
    }
    VtlStringT GetLabel() const { return label_; }
    // Stores without announcing, so a label written by the player adds nothing to the list of
    // announcements.
    void SetLabel(const VtlStringT& s) { label_ = s; }
    void Reset() {
        value_ = 0;
        UpdateListeners(L"*");
    }
    void OnZoom(double x, double y, int dir) { zoomed_ = x + y + dir; }

    double value_ = 1;
    double zoomed_ = 0;
    VtlStringT label_ = L"start";
};

class ThrowingDS : public DataSource<ThrowingDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"ThrowingDS";
    // Goes up in the constructor and down in the destructor, so any value above 0 after a failed
    // creation means an instance was left behind.
    static inline int alive = 0;
    ThrowingDS() { ++alive; }
    ~ThrowingDS() override { --alive; }
    void FillDataSourceMap() { throw std::runtime_error("declaring failed"); }
};

class DataSourceTest : public ::testing::Test {
protected:
    // The counter is global and outlives a test, so it is reset here; app is built anew for every
    // test by the fixture.
    void SetUp() override { g_fills = 0; }
    TestApplication app;
};

TEST_F(DataSourceTest, CreatedInstanceIsDeclaredOnceAfterItsProvider) {
    DataContext child(app.GetAppDataContext(), L"SampleDS");
    SampleDS* ds = DataSource<SampleDS>::CreateDataSourceInstance(child.GetDataSourceProvider());
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(g_fills, 1);
    EXPECT_TRUE(g_providerSetWhenFilled);
    SampleDS* back = AdoptDataSource(child.Get(), ds);
    EXPECT_EQ(back, ds);
    EXPECT_EQ(ds->GetDataContext(), child.Get());

    // The registered name is the class's own name, made once.
    EXPECT_STREQ(DataSource<SampleDS>::GetRegisteredDataSourceName(), L"SampleDS");
    // EXPECT_EQ compares the pointers, not the text: both calls must return the same stored
    // string.
    EXPECT_EQ(DataSource<SampleDS>::GetRegisteredDataSourceName(),
              DataSource<SampleDS>::GetRegisteredDataSourceName());
    IDataSource* asIface = ds;
    EXPECT_STREQ(asIface->GetDataSourceName(), L"SampleDS");
    EXPECT_EQ(static_cast<void*>(asIface->GetDataSourceBaseImpl()), static_cast<IDataSourceBase*>(ds));
    EXPECT_EQ(DataSource<SampleDS>::FromDataSource(asIface), ds);

    // A copy does not declare its properties again.
    SampleDS copy(*ds);
    // The copy comes from an already declared source, so PostConstruct must skip FillDataSourceMap
    // and leave the count at 1.
    copy.PostConstruct();
    EXPECT_EQ(g_fills, 1);
}

TEST_F(DataSourceTest, RegistrationShapesTheStore) {
    DataContext child(app.GetAppDataContext(), L"SampleDS");
    SampleDS* ds = AdoptDataSource(
        child.Get(), DataSource<SampleDS>::CreateDataSourceInstance(child.Get()->GetDataSourceProvider()));
    ASSERT_NE(ds, nullptr);
    // read-only: no "put_", const descriptor
    EXPECT_TRUE(ds->IsProperty(L"IsBig"));
    EXPECT_FALSE(ds->IsWritableProperty(L"IsBig"));
    EXPECT_EQ(ds->GetDynamicDelegate(L"put_IsBig"), nullptr);
    EXPECT_TRUE(ds->GetDynamicType(L"IsBig")->IsConst());
    // The getter returns a plain int; the missing setter is what makes the descriptor const int.
    EXPECT_TRUE(ds->GetDynamicType(L"IsBig")->IsSame(runtime_type<const int>::Instance()));
    // writable: both delegates, plain descriptor
    EXPECT_TRUE(ds->IsWritableProperty(L"Value"));
    EXPECT_NE(ds->GetDynamicDelegate(L"get_Value"), nullptr);
    EXPECT_FALSE(ds->GetDynamicType(L"Value")->IsConst());
    // commands: under their bare names only
    EXPECT_NE(ds->GetDynamicDelegate(L"Reset"), nullptr);
    EXPECT_EQ(ds->GetDynamicDelegate(L"get_Reset"), nullptr);
    EXPECT_FALSE(ds->IsProperty(L"Reset"));
    EXPECT_TRUE(Binding::IsCommand(ds, L"Reset"));
    // The descriptor carries only the signature of the member function, written as a plain
    // function pointer without the class.
    EXPECT_TRUE(
        ds->GetDynamicType(L"OnZoom")->IsSame(runtime_type<void (*)(double, double, int)>::Instance()));
}

TEST(RuntimeType, DescriptorsCompareByExactType) {
    const auto& i = runtime_type<int>::Instance();
    const auto& ci = runtime_type<const int>::Instance();
    EXPECT_FALSE(i.IsSame(ci));
    EXPECT_TRUE(i.IsNot(ci));
    // Comparing addresses checks that there is one descriptor per type: int is its own plain type,
    // and const int leads back to that same object.
    EXPECT_EQ(&i.PlainType(), &i);
    EXPECT_EQ(&ci.PlainType(), &i);
    EXPECT_TRUE(runtime_type<void (*)()>::Instance().IsFunction());
    EXPECT_FALSE(runtime_type<double>::Instance().IsFunction());
    EXPECT_TRUE(runtime_type<double (*)()>::Instance().IsFunction());
}

TEST_F(DataSourceTest, PlayerDrivesByNameWithTypeChecksAndSeesAnnouncements) {
    const WCmnUI_Guid dialog(L"36578a59-93f1-1d9a-4210-796227f55e67");
    std::vector<DialogSession::Announcement> seen;
    // The body runs during RunModalDialog below, once ds has been adopted, and its calls go by
    // name and exact type.
    app.ui().RegisterDialogPlayer(dialog, [&](DialogSession& s) {
        EXPECT_EQ(s.Get<int>(L"IsBig"), 0);
        // Raises the value from 1 to 20, past the limit of 10, so IsBig flips from 0 to 1.
        s.Put<double>(L"Value", 20.0);
        EXPECT_EQ(s.Get<int>(L"IsBig"), 1);
        s.Put<double>(L"Value", 20.0);                                    // unchanged: no announcement
        EXPECT_THROW(s.Put<int>(L"Value", 3), Binding::PropertyError);    // wrong type
        EXPECT_THROW(s.Put<int>(L"IsBig", 3), Binding::PropertyError);    // read-only
        EXPECT_THROW(s.Get<int>(L"NoSuchThing"), Binding::PropertyError); // unknown
        EXPECT_THROW(s.Call(L"Value"), Binding::PropertyError);           // not a command
        EXPECT_THROW(s.Call(L"Reset", 1, 2, 3), Binding::PropertyError);  // wrong arguments
        s.Put<VtlStringT>(L"Label", VtlStringT(L"changed"));
        // The arguments are double, double and int, matching the declared signature; OnZoom stores
        // 1.5 + 2.0 + 1 = 4.5.
        s.Call(L"OnZoom", 1.5, 2.0, 1);
        s.Call(L"Reset");
        // Copied into the test's own vector so that it can be checked after the run has ended.
        seen = s.Announcements();
        s.End(true);
    });
    DataContext child(app.GetAppDataContext(), L"SampleDS");
    SampleDS* ds = AdoptDataSource(
        child.Get(), DataSource<SampleDS>::CreateDataSourceInstance(child.GetDataSourceProvider()));
    WCmnUI_Guid result;
    ds->GetDataContext()->GetUserInterfaceMgr()->RunModalDialog(result, dialog, ds->GetDataContext());
    EXPECT_EQ(result, dialog);
    // One entry comes from the first write of 20 and one from Reset. The repeated write, the
    // refused calls, the label and OnZoom add none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].names, VtlStringT(L"Value,IsBig"));
    EXPECT_EQ(seen[0].source, VtlStringT(L"SampleDS"));
    EXPECT_EQ(seen[1].names, VtlStringT(L"*"));
    EXPECT_EQ(ds->label_, VtlStringT(L"changed"));
    EXPECT_DOUBLE_EQ(ds->zoomed_, 4.5);
    // listeners of the run are gone afterwards
    EXPECT_TRUE(ds->IsNothingRegistered());
}

TEST_F(DataSourceTest, RunWithoutPlayerEndsNotAccepted) {
    DataContext child(app.GetAppDataContext(), L"x");
    // Starts out non-empty so that the check below proves the run cleared it.
    WCmnUI_Guid result(L"not-empty");
    EXPECT_FALSE(
        app.ui().RunModalDialog(result, WCmnUI_Guid(L"11111111-2222-3333-4444-555555555555"), child.Get()));
    EXPECT_TRUE(result.IsEmpty());
}

TEST_F(DataSourceTest, FactoryCreatesByNameInTheAskedContext) {
    {
        // The registrar is given the address of this local, so the registration must end with the
        // block. child is declared later and is therefore destroyed before the factory.
        DataSourceFactory<SampleDS> factory(L"frame");
        IDataSourceRegistrar::GetInstance().RegisterFactory(&factory);
        EXPECT_STREQ(factory.GetScope(), L"frame");
        DataContext child(app.GetAppDataContext(), L"Chooser");
        IDataSource* made = child.FindDataSource(L"SampleDS");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(g_fills, 1);
        EXPECT_EQ(child.FindDataSource(L"SampleDS"), made); // found, not made again
        EXPECT_EQ(g_fills, 1);
        EXPECT_EQ(app.root().FindDataSource(L"Other"), nullptr);
    }
    // the factory's destructor unregistered it
    EXPECT_EQ(IDataSourceRegistrar::GetInstance().FindFactory(L"SampleDS"), nullptr);
    // A new context under another name holds no SampleDS, and with the factory gone nothing can
    // create one, so the lookup gives null.
    DataContext again(app.GetAppDataContext(), L"Chooser2");
    EXPECT_EQ(again.FindDataSource(L"SampleDS"), nullptr);
}

TEST_F(DataSourceTest, ExceptionWhileDeclaringDoesNotLeak) {
    DataContext child(app.GetAppDataContext(), L"t");
    EXPECT_THROW(DataSource<ThrowingDS>::CreateDataSourceInstance(child.GetDataSourceProvider()),
                 std::runtime_error);
    // The constructor had raised the count to 1 before FillDataSourceMap threw, so 0 shows that
    // the half-made instance was destroyed on the way out.
    EXPECT_EQ(ThrowingDS::alive, 0);
}

// Listener matching: whole names only, "*" for everything.
TEST(Listeners, MatchWholeNamesAndStar) {
    // property is what a listener registered for, names the comma-separated list announced. "*"
    // matches on either side, while SelectedPaletteX and XSelectedPalette rule out a plain
    // substring search.
    struct Case {
        const wchar_t* property;
        const wchar_t* names;
        bool called;
    } cases[] = {
        {L"SelectedPalette", L"SelectedPalette", true},
        {L"SelectedPalette", L"A,SelectedPalette", true},
        {L"SelectedPalette", L"*", true},
        {L"SelectedPalette", L"SelectedPaletteX", false},
        {L"SelectedPalette", L"XSelectedPalette,B", false},
        {L"SelectedPalette", L"", false},
        {L"*", L"Anything", true},
        {L"A", L"B,A,C", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListenerList::Matches(c.property, c.names), c.called) << VtlPlatform::ToUtf8(c.names);
}

TEST(Listeners, ListenerMayUnregisterOthersWhileCalled) {
    ListenerList list;
    int first = 0, second = 0;
    // Declared before a, because a's callback captures it in order to remove it.
    ListenerDelegate b = ListenerDelegate::FromCallable([&](const VtlStringT&) { ++second; });
    ListenerDelegate a = ListenerDelegate::FromCallable([&](const VtlStringT&) {
        ++first;
        // The dispatch of X is still under way and b's turn has not come; once removed it must not
        // be called, so second stays 0.
        list.Remove(b, L"X");
        // Nobody listens for Y, so this nested dispatch calls no one and first stays at 1;
        // announcing X here would enter this callback again.
        list.Dispatch(L"Y"); // announcing from inside a listener
    });
    // a has to be added first: if b were called before it, second would already be 1 when a
    // removes it.
    list.Add(a, L"X");
    list.Add(b, L"X");
    list.Dispatch(L"X");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

} // namespace
