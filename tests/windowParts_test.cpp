// The core owns the window's panels without their classes: a panel handed over is deleted
// as its own class, when replaced, released or at the owner's end, and the owner is already
// empty while it goes (a panel's destructor may look at its own global).
#include "windowParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Panel
{
    virtual ~Panel() = default;
};

std::vector<int> gone;
PanelOwner<Panel>* watched = nullptr;

struct NamedPanel : Panel
{
    explicit NamedPanel(int n) : n(n) {}
    ~NamedPanel() override { gone.push_back(watched && *watched ? -n : n); }
    int n;
};

TEST(PanelOwner, DeletesThePanelItWasGivenOnReplaceReleaseAndItsEnd)
{
    gone.clear();
    {
        PanelOwner<Panel> owner;
        watched = &owner;
        EXPECT_EQ(owner, nullptr);
        owner = std::make_unique<NamedPanel>(1);
        ASSERT_TRUE(owner);
        owner = std::make_unique<NamedPanel>(2); // the first goes, the owner empty meanwhile
        EXPECT_EQ(gone, std::vector<int>{1});
        owner.reset();
        EXPECT_EQ(gone, (std::vector<int>{1, 2}));
        EXPECT_FALSE(owner);
        owner.reset(); // empty: nothing more goes
        owner = std::make_unique<NamedPanel>(3);
        watched = nullptr;
    }
    EXPECT_EQ(gone, (std::vector<int>{1, 2, 3}));
}

} // namespace
