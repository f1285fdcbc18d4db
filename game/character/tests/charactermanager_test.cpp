// Tests of the character manager stand-in: the local player's character and the global values.
#include <gtest/gtest.h>

#include "game/character/charactermanager.h"
#include "game/gameobject/gameobjectfactory.h"

namespace
{
TEST(CharacterManager, SpawnsOneLocalPlayerCharacterAtTheStartTransform)
{
    CGameObjectFactory factory;
    {
        CCharacterManager characters;
        ASSERT_TRUE(characters.Init(nullptr));
        EXPECT_EQ(nullptr, characters.GetLocalPlayerCharacter());
        CMatrix4f start;
        start.SetTranslation(CVector3f(120, 3, -40));
        CCharacter* player = characters.SpawnLocalPlayerCharacter(start);
        ASSERT_NE(nullptr, player);
        EXPECT_TRUE(player->IsPlayerCharacter());
        EXPECT_TRUE(player->IsLocalPlayerCharacter());
        CMatrix4f world;
        ASSERT_TRUE(player->GetTransform(world));
        EXPECT_TRUE(world == start);
        EXPECT_EQ(CVector3f(120, 4.7f, -40), player->GetHeadPosition());
        EXPECT_EQ(player, characters.SpawnLocalPlayerCharacter(CMatrix4f())) << "one local player";
        EXPECT_EQ(1u, characters.GetCharacterCount());
        EXPECT_EQ(player, characters.GetLocalPlayerCharacter());

        EXPECT_EQ(player, characters.FindCharacterByObjectId(player->GetObjectID()));
        EXPECT_EQ(nullptr, characters.FindCharacterByObjectId(SObjectID::FromValue(0xABCDEF)));
        characters.UnregisterCharacter(player);
        EXPECT_EQ(0u, characters.GetCharacterCount());
        EXPECT_EQ(nullptr, characters.GetLocalPlayerCharacter());
        characters.Shutdown();
    }
    EXPECT_EQ(0, CGameObjectFactory::GetLiveObjectCount());
}

TEST(CharacterManager, NoFactoryNoCharacter)
{
    CCharacterManager characters;
    EXPECT_EQ(nullptr, characters.SpawnLocalPlayerCharacter(CMatrix4f()));
    EXPECT_EQ(0u, characters.GetCharacterCount());
}

TEST(CharacterManager, GlobalTimersAndSharedValuesIgnoreIndicesPastTen)
{
    CCharacterManager characters;
    characters.SetGlobalTimer(9, 2.5f);
    characters.SetGlobalTimer(10, 7.0f);
    characters.SetSharedValue(0, 1.0f);
    characters.SetSharedValue(0xFFFFFFFFu, 3.0f);
    EXPECT_EQ(2.5f, characters.GetGlobalTimer(9));
    EXPECT_EQ(0.0f, characters.GetGlobalTimer(10));
    EXPECT_EQ(1.0f, characters.GetSharedValue(0));
    EXPECT_EQ(0.0f, characters.GetSharedValue(0xFFFFFFFFu));
}
} // namespace
