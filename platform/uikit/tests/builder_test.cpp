// The layout dialect: window attributes, fonts, every control tag, custom
// classes, Include, attribute values and errors.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "zov/uikit/combo_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/rich_edit_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/testing/uikit_test.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

using testing::TestWindow;
using testing::UikitTest;

// Checks the path from layout XML to live controls. The window tests hand the text to a
// TestWindow, which builds it while handling WM_CREATE and attaches the tree to its paint manager,
// where the tests look controls up again by name. The other tests call CDialogBuilder directly and
// look at the returned root or error message; there the test owns what was built and deletes it
// itself. Two tests write files into a temporary folder and install it as the process skin, so
// they end by setting the skin back to null for the tests that follow.
class BuilderTest : public UikitTest {};

TEST_F(BuilderTest, WindowAttributesAndFonts) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<?xml version="1.0" encoding="utf-8"?>
    <!-- a comment -->
    <Window size="320,240" caption="0,0,0,30" sizebox="4,4,6,6" roundcorner="5,5" mininfo="200,100">
      <Font id="0" name="微软雅黑" size="12" />
      <Font id="1" name="Consolas" size="14" bold="true" />
      <VerticalLayout name="root" />
    </Window>)"));
  // Open asks for 400 by 300 unless told otherwise, so 320 by 240 shows that the size attribute
  // resized the window during the build.
  EXPECT_EQ(w.GetClientRect().Width(), 320);
  EXPECT_EQ(w.GetClientRect().Height(), 240);
  EXPECT_EQ(w.pm.GetCaptionRect(), (RECT{0, 0, 0, 30}));
  EXPECT_EQ(w.pm.GetSizeBox(), (RECT{4, 4, 6, 6}));
  EXPECT_EQ(w.pm.GetRoundCorner(), (SIZE{5, 5}));
  EXPECT_EQ(w.pm.GetMinInfo(), (SIZE{200, 100}));
  EXPECT_EQ(w.pm.GetFont(1).family, "Consolas");
  EXPECT_EQ(w.pm.GetFont(1).size_px, 14);
  EXPECT_TRUE(w.pm.GetFont(1).bold);
  EXPECT_EQ(w.pm.GetFont(7), w.pm.GetDefaultFont());  // undeclared ids fall back
  EXPECT_EQ(w.pm.GetRoot()->GetName(), "root");
  // Destroyed while w is still whole, because messages sent during the teardown go through its
  // HandleMessage, which uses both the message list and the paint manager.
  w.DestroyWindow();
}

TEST_F(BuilderTest, EveryControlTagMakesItsClass) {
  struct Row {
    const char* tag;
    const char* interface_name;
    const char* class_name;
  };
  const Row rows[] = {
      {"Control", "Control", "ControlUI"},
      {"Container", "Container", "ContainerUI"},
      {"VerticalLayout", "VerticalLayout", "VerticalLayoutUI"},
      {"HorizontalLayout", "HorizontalLayout", "HorizontalLayoutUI"},
      {"TabLayout", "TabLayout", "TabLayoutUI"},
      {"Label", "Label", "LabelUI"},
      {"Text", "Text", "TextUI"},
      {"Button", "Button", "ButtonUI"},
      {"Option", "Option", "OptionUI"},
      {"CheckBox", "CheckBox", "CheckBoxUI"},
      {"Edit", "Edit", "EditUI"},
      {"RichEdit", "RichEdit", "RichEditUI"},
      {"Combo", "Combo", "ComboUI"},
      {"List", "List", "ListUI"},
      {"ListHeader", "ListHeader", "ListHeaderUI"},
      {"ListHeaderItem", "ListHeaderItem", "ListHeaderItemUI"},
      {"ListHBoxElement", "ListHBoxElement", "ListHBoxElementUI"},
      {"ListContainerElement", "ListContainerElement", "ListContainerElementUI"},
      {"ListLabelElement", "ListLabelElement", "ListLabelElementUI"},
      {"ScrollBar", "ScrollBar", "ScrollBarUI"},
      {"listlabelelement", "ListLabelElement", "ListLabelElementUI"},  // tags ignore case
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    // Called without a callback or a paint manager: the control belongs to the caller until it is
    // attached, hence the delete at the end of the loop body.
    CControlUI* c = CDialogBuilder::CreateBuiltinControl(row.tag);
    // A fatal check, as the next lines dereference the pointer; the first tag without a class ends
    // the test.
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->GetInterface(row.interface_name), nullptr);
    // GetClass returns a string_view, so this compares the characters and not the addresses.
    EXPECT_EQ(c->GetClass(), row.class_name);
    delete c;
  }
  EXPECT_EQ(CDialogBuilder::CreateBuiltinControl("StockCharts"), nullptr);
}

// A custom control of the kind product windows register.
class CPillUI : public CHorizontalLayoutUI {
 public:
  std::string_view GetClass() const override { return "PillUI"; }
  // Answers its own name and passes the others to the base, so code that asks for a layout
  // interface still gets one. The result is an untyped pointer: a caller must cast it to the very
  // type the name stands for.
  void* GetInterface(std::string_view name) override {
    return name == "Pill" ? this : CHorizontalLayoutUI::GetInterface(name);
  }
};

TEST_F(BuilderTest, CustomClassesComeFromTheCallbackWhateverTheirCase) {
  TestWindow w;
  std::vector<std::string> asked;
  // Records the name exactly as it arrives, before lowering a copy for the comparison. Null means
  // the callback does not know the class.
  w.create_control = [&](std::string_view cls) -> CControlUI* {
    asked.emplace_back(cls);
    std::string lower(cls);
    // The step through unsigned char is needed because tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "quoteconnpanel" ? new CPillUI() : nullptr;
  };
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><HorizontalLayout>
      <QuoteConnPanel name="statusbar.quoteconn" width="80"><Label name="dot" width="10"/></QuoteConnPanel>
      <quoteconnpanel name="statusbar.msgconn" width="80"/>
      <Nonsense name="skipped"/>
    </HorizontalLayout></Window>)"));
  EXPECT_NE(w.pm.FindControl("statusbar.quoteconn")->GetInterface("Pill"), nullptr);
  EXPECT_NE(w.pm.FindControl("statusbar.msgconn")->GetInterface("Pill"), nullptr);
  EXPECT_NE(w.pm.FindControl("dot"), nullptr);  // children of a custom container are built
  EXPECT_EQ(w.pm.FindControl("skipped"), nullptr);
  // The callback gets the tag as the layout spells it, so matching without regard to case is its
  // own job. Label and HorizontalLayout are missing from the list: built-in tags are resolved
  // without asking. Nonsense was asked for and refused, yet the window still opened, so an unknown
  // tag is skipped and does not fail the build.
  EXPECT_EQ(asked, (std::vector<std::string>{"QuoteConnPanel", "quoteconnpanel", "Nonsense"}));
  w.DestroyWindow();
}

TEST_F(BuilderTest, AttributesAsLayoutsWriteThem) {
  TestWindow w;
  ASSERT_TRUE(w.Open(R"(<Window size="300,200"><VerticalLayout name="root" inset="1,2,3,4" childpadding="5">
      <Button name="b" text="确定 &amp; OK" width="80" height="30" bkcolor="#FF112233" textcolor="0xFF445566"
              bordercolor="#80FFFFFF" bordersize="2" borderround="8,8" padding="1,2,3,4" font="1"
              align="right" valign="bottom" visible="true" enabled="false" mouse="false"
              minwidth="10" maxwidth="90" minheight="5" maxheight="40" tooltip="tip"
              lang="登录" enw="64" i18n.src="确定" />
      <Label name="sides" bordersize="0,0,0,1" bordercolor="#FF000000" float="true" pos="10,20,110,45" />
    </VerticalLayout></Window>)"));
  auto* b = w.Find<CButtonUI>("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetText(), "确定 & OK");
  EXPECT_EQ(b->GetFixedWidth(), 80);
  EXPECT_EQ(b->GetFixedHeight(), 30);
  // Both spellings of a colour appear in the layout, # for the background and 0x for the text, and
  // both read as alpha, red, green, blue.
  EXPECT_EQ(b->GetBkColor(), 0xFF112233u);
  EXPECT_EQ(b->GetTextColor(), 0xFF445566u);
  EXPECT_EQ(b->GetBorderColor(), 0x80FFFFFFu);
  EXPECT_EQ(b->GetBorderSize(), 2);
  EXPECT_EQ(b->GetBorderRound(), (SIZE{8, 8}));
  EXPECT_EQ(b->GetPadding(), (RECT{1, 2, 3, 4}));
  EXPECT_EQ(b->GetFont(), 1);
  // The mask leaves out the other style bits, so this holds whatever else the button sets by
  // default.
  EXPECT_EQ(b->GetTextStyle() & (DT_RIGHT | DT_BOTTOM), DT_RIGHT | DT_BOTTOM);
  EXPECT_FALSE(b->IsEnabled());
  EXPECT_FALSE(b->IsMouseEnabled());
  EXPECT_EQ(b->GetMinWidth(), 10);
  EXPECT_EQ(b->GetMaxHeight(), 40);
  EXPECT_EQ(b->GetToolTip(), "tip");
  // Attributes the button has no meaning for are kept as text under their own names; enw stays the
  // string 64 and is not turned into a number.
  EXPECT_EQ(b->GetCustomAttribute("lang"), "登录");
  EXPECT_EQ(b->GetCustomAttribute("enw"), "64");
  EXPECT_EQ(b->GetCustomAttribute("i18n.src"), "确定");
  b->AddCustomAttribute("i18n.src", "");  // empty value means absent
  EXPECT_FALSE(b->HasCustomAttribute("i18n.src"));
  auto* root = w.Find<CVerticalLayoutUI>("root");
  EXPECT_EQ(root->GetInset(), (RECT{1, 2, 3, 4}));
  EXPECT_EQ(root->GetChildPadding(), 5);
  auto* sides = w.Find<CLabelUI>("sides");
  // The same bordersize attribute takes two forms: one number, as on the button, is read back with
  // GetBorderSize, while four numbers set the sides one by one.
  EXPECT_EQ(sides->GetBorderRect(), (RECT{0, 0, 0, 1}));
  EXPECT_TRUE(sides->IsFloat());
  // Positions are worked out by the layout pass, so it has to run before GetPos is read. The
  // floating label lands at 10,20 exactly: the root's inset of 1,2 is not added to it.
  w.pm.UpdateLayout();
  EXPECT_EQ(sides->GetPos(), (RECT{10, 20, 110, 45}));
  w.DestroyWindow();
}

TEST_F(BuilderTest, IncludeAndDefaultsComeFromTheSkin) {
  std::string dir = ::testing::TempDir() + "uikit_skin_include";
  std::filesystem::create_directories(dir + "/Parts");
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the skin folder is opened.
  std::ofstream(dir + "/Parts/Row.xml")
      << R"(<HorizontalLayout height="20"><Label name="row.label" text="行"/></HorizontalLayout>)";
  auto skin = OpenSkinFolder(dir);
  ASSERT_TRUE(skin.ok()) << skin.message();
  SetProcessSkin(*skin);
  TestWindow w;
  // The include asks for parts/row.xml while the file on disk is Parts/Row.xml, so member names
  // match without regard to case. The quotes inside the Default value have to be written as
  // entities, since the value is itself a list of attributes.
  ASSERT_TRUE(w.Open(R"(<Window size="200,100"><Default name="Label" value="textcolor=&quot;#FF00FF00&quot;"/>
      <VerticalLayout name="root"><Include source="parts/row.xml" count="2"/></VerticalLayout></Window>)"));
  auto* root = w.Find<CVerticalLayoutUI>("root");
  // The count of 2 puts two copies of the row side by side in the root. Both hold a label named
  // row.label, so the lookup below finds one of two equal controls.
  EXPECT_EQ(root->GetCount(), 2);
  auto* label = w.Find<CLabelUI>("row.label");
  ASSERT_NE(label, nullptr);
  // The included file sets no textcolor, so the green comes from the Default declared in the outer
  // layout: defaults reach into included files.
  EXPECT_EQ(label->GetTextColor(), 0xFF00FF00u);
  w.DestroyWindow();
  SetProcessSkin(nullptr);
}

TEST_F(BuilderTest, BadLayoutsFailWithTheLine) {
  struct Row {
    const char* name;
    const char* xml;
    const char* expected;
  };
  const Row rows[] = {
      {"mismatched end", "<Window>\n<VerticalLayout>\n</HorizontalLayout></Window>", "line 3"},
      {"unquoted value", "<Window size=300></Window>", "not quoted"},
      {"unknown entity", "<Window><Label text=\"&nbsp;\"/></Window>", "unknown entity"},
      {"no control", "<Window size=\"10,10\"></Window>", "no control"},
      {"missing member", "nothing.xml", "nothing.xml"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CDialogBuilder builder;
    // Build takes either layout text or the name of a skin member; the last row passes a name, and
    // the error must repeat it so that the missing file can be identified.
    auto built = builder.Build(row.xml);
    ASSERT_FALSE(built.ok());
    // A substring is enough, so the wording may change as long as the line number or the cause
    // stays in it.
    EXPECT_NE(built.message().find(row.expected), std::string::npos) << built.message();
  }
}

// A control that counts how many of its kind are alive, to show what a build frees.
class CountedControl : public CControlUI {
 public:
  CountedControl() { ++alive; }
  ~CountedControl() override { --alive; }
  // Shared by all instances in the process, so a test that counts with it sets it to 0 before
  // building.
  static inline int alive = 0;
};

struct CountingCallback : IDialogBuilderCallback {
  CControlUI* CreateControl(std::string_view name) override {
    return name == "Counted" ? new CountedControl() : nullptr;
  }
};

TEST_F(BuilderTest, IncludeCountsAndTreeSizesAreBounded) {
  std::string dir = ::testing::TempDir() + "uikit_skin_bounds";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/piece.xml") << R"(<Counted/>)";
  // Each copy brings in two more, so the tree doubles with depth: ten levels would hold 1 + 2 + 4
  // + ... + 512 = 1023 counted controls.
  std::ofstream(dir + "/self.xml")
      << R"(<VerticalLayout><Counted/><Include source="self.xml" count="2"/></VerticalLayout>)";
  // One wide.xml is within the bound on counts, with exactly 1000 pieces. Including it 1000 times
  // would make a million controls although neither count is too large, so that row can fail only
  // on the total size of the tree.
  std::ofstream(dir + "/wide.xml")
      << R"(<HorizontalLayout><Include source="piece.xml" count="1000"/></HorizontalLayout>)";
  auto skin = OpenSkinFolder(dir);
  ASSERT_TRUE(skin.ok()) << skin.message();
  SetProcessSkin(*skin);
  struct Row {
    const char* name;
    const char* xml;
    const char* error;  // empty: builds
    int children;       // of the root, when it builds
  };
  const Row rows[] = {
      {"count over the bound",
       R"(<VerticalLayout><Include source="piece.xml" count="100000000"/></VerticalLayout>)", "piece.xml", 0},
      {"count at the bound", R"(<VerticalLayout><Include source="piece.xml" count="1000"/></VerticalLayout>)",
       "", 1000},
      {"more controls than one layout may build",
       R"(<VerticalLayout><Include source="wide.xml" count="1000"/></VerticalLayout>)", "200000", 0},
      {"count of 2 as the root keeps one tree",
       R"(<Window size="10,10"><Include source="piece.xml" count="2"/></Window>)", "", 0},
      {"controls inside a control that holds none",
       R"(<Label><VerticalLayout><Counted/></VerticalLayout></Label>)", "", 0},
      {"an include inside a control that holds none",
       R"(<Label><Include source="piece.xml" count="3"/></Label>)", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CountedControl::alive = 0;
    CountingCallback callback;
    CDialogBuilder builder;
    auto built = builder.Build(row.xml, &callback);
    // Looks at the first character: an empty string marks a row that must build.
    if (*row.error != 0) {
      ASSERT_FALSE(built.ok());
      EXPECT_NE(built.message().find(row.error), std::string::npos) << built.message();
      EXPECT_EQ(CountedControl::alive, 0);  // nothing half-built is left behind
      continue;
    }
    ASSERT_TRUE(built.ok()) << built.message();
    // GetInterface returns a void pointer, so the cast must name exactly the interface asked for.
    // A root that is no container can answer null, which counts as 0 children.
    auto* container = static_cast<IContainerUI*>(built.value()->GetInterface("IContainer"));
    EXPECT_EQ(container != nullptr ? container->GetCount() : 0, row.children);
    // The root was never attached to a paint manager, so the test owns it; deleting it frees its
    // children too, 1000 of them in the row at the bound.
    delete built.value();
    EXPECT_EQ(CountedControl::alive, 0);  // every built tree was attached or freed, so none outlives the root
  }
  // A layout that includes itself stops at the nesting bound without running away.
  CountingCallback callback;
  CDialogBuilder builder;
  auto self = builder.Build("self.xml", &callback);
  // Either outcome is accepted, a cut-off tree or an error. What matters is that the build returns
  // and that the count below is back at 0.
  if (self.ok()) delete self.value();
  EXPECT_EQ(CountedControl::alive, 0);
  SetProcessSkin(nullptr);
}

TEST(AttributeValues, ParseAsLayoutsWriteThem) {
  EXPECT_EQ(ParseColor("#FF00FF00"), 0xFF00FF00u);
  EXPECT_EQ(ParseColor("0x8000FF00"), 0x8000FF00u);
  EXPECT_EQ(ParseColor("#00FF00"), 0xFF00FF00u);  // no alpha: opaque
  // Text that is no colour gives 0, the same value as fully transparent black, so a caller cannot
  // tell the two apart from the result.
  EXPECT_EQ(ParseColor("junk"), 0u);
  EXPECT_EQ(ParseRect("1, 2,3 ,4"), (RECT{1, 2, 3, 4}));
  // A single number fills both width and height.
  EXPECT_EQ(ParseSize("8"), (SIZE{8, 8}));
  EXPECT_TRUE(ParseBool("true"));
  EXPECT_FALSE(ParseBool("false"));
  EXPECT_EQ(ParseAlign("center", 0, false), DT_CENTER);
  // The second argument is the style so far and the third selects the vertical axis: setting
  // bottom keeps the horizontal centring already there.
  EXPECT_EQ(ParseAlign("bottom", DT_CENTER, true), DT_CENTER | DT_BOTTOM);
}

}  // namespace
}  // namespace zov::uikit
