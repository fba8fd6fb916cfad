// Impact grenades: a round that meets a wall inside its first tick explodes
// there at once, the carrier's own body never stops it, the explosion radius
// gives full damage within half of it, and a round that meets nothing goes
// away unexploded.
#include "weapons/impactgrenade.h"

#include <gtest/gtest.h>

#include <vector>

#include "bullet_fixture.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "weapons/explosion0.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::kMetre;

// Identity orientation used for each launched grenade.
const Real32x9 kLevel = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// Forward (the second column) along +x.
const Real32x9 kAlongX = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0};

struct Damage {
  QTask *ptReceiver;
  float fDamage;
};
// OnExplosion fills this, one entry per target the explosion reaches. The radius test expects the
// entries in the order the targets were made.
std::vector<Damage> g_damage;

class ImpactGrenadeTest : public vaq2test::BulletTest {
protected:
  void SetUp() override {
    BulletTest::SetUp();
    g_damage.clear();
    // Walls follow the world's shared rule: what the filter names is passed.
    QTask_LinkQTaskEventHandlerFn(
        wall_, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
        GameFunctions_WeaponCollisionEvaluateHandler);
    level_ = Level_New(nullptr);
    dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
    // Targets get their own type so that only they receive OnExplosion. All other tasks ignore the
    // explosion-hit event.
    target_ = QTask_NewQTaskType("TestExplosionTarget", sizeof(QTask),
                                 QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(
        target_, GameFunctions_GetExplosionHitQTaskEvent(), OnExplosion);
  }
  void TearDown() override {
    // Targets are taken off the global explosion list before the tasks go, so the list keeps no
    // entries for deleted tasks.
    for (QTask *t : targets_)
      QTaskList_RemoveSafe(GameFunctions_GetExplosionQTaskList(), t);
    QTask_Delete(level_);
    QTask_DeleteQTaskType(target_);
    BulletTest::TearDown();
  }

  QTask *Launch(Real64x3 at, float unitsPerTick, QTask *owner = nullptr,
                float radius = 4.0f, float damage = 0.8f) {
    // Velocity is along +x only. The grenade is placed under the level's dynamic task, and
    // operator_ rides along as the operator.
    const Real32x3 v{unitsPerTick, 0.0f, 0.0f};
    return ImpactGrenade_New(Level_GetDynamicQTask(), handler_, owner,
                             operator_, &at, &kLevel, &v, "", radius, damage);
  }
  // Looks only at the direct children of dynamic_, where grenades and explosions are placed.
  std::vector<QTask *> All(QTaskType type) const {
    std::vector<QTask *> out;
    for (QTask *t = QTask_GetFirstChild(dynamic_); t;
         t = QTask_GetNextSibling(t))
      if (t->nType == type)
        out.push_back(t);
    return out;
  }
  static void Tick(QTask *task) {
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
  }
  // A target on the explosion list that records the damage it would take at its
  // place.
  QTask *Target(Real64x3 at) {
    // The position is stored at the same index as the task, so OnExplosion can find where a given
    // target stands.
    QTask *t = QTask_NewFn(root_, target_, nullptr);
    positions_.push_back(at);
    targets_.push_back(t);
    QTaskList_Register(GameFunctions_GetExplosionQTaskList(), t);
    return t;
  }

  QTask *level_ = nullptr;
  QTask *dynamic_ = nullptr;
  QTask *operator_ = nullptr;
  QTaskType target_ = QTASK_TYPE_UNDEFINED;
  // These are static so the static OnExplosion handler can reach them.
  static inline std::vector<QTask *> targets_;
  static inline std::vector<Real64x3> positions_;

private:
  static void *OnExplosion(QTask *task, void *context) {
    const auto *info = static_cast<const ExplosionHitInfo *>(context);
    for (size_t i = 0; i < targets_.size(); ++i)
      if (targets_[i] == task)
        g_damage.push_back({task, GameFunctions_ResolveExplosionHit(
                                      info, task, &positions_[i], 0.0f)});
    return nullptr;
  }
};

TEST_F(ImpactGrenadeTest, WallWithinOneTicksTravelExplodesThereOnTheFirstTick) {
  struct Case {
    double wallAt; // metres ahead of the launch point
    float speed;   // metres per tick
  };
  // In each case the wall's near face lies within one tick's travel: 0.5 m at 1 m a tick, 2.9 m at
  // 3 m, 0.01 m at 12 m.
  for (const Case c : {Case{0.5, 1.0f}, Case{2.9, 3.0f}, Case{0.01, 12.0f}}) {
    SCOPED_TRACE(c.wallAt);
    QTask *wall = Wall(c.wallAt * kMetre, c.wallAt * kMetre + kMetre, nullptr);
    operator_ = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTask *grenade =
        Launch({0, 0, 0}, c.speed * float(kMetre), owner_, 4.0f, 0.8f);
    ASSERT_NE(grenade, nullptr);
    Tick(grenade);
    EXPECT_TRUE(All(ImpactGrenade_GetQTaskType()).empty());
    const std::vector<QTask *> explosions = All(Explosion0_GetQTaskType());
    ASSERT_EQ(explosions.size(), 1u);
    const Explosion0 *e = Explosion0_Get(explosions[0]);
    // The explosion sits at the wall's near face, within one unit, not where the grenade would
    // have been at the end of the tick.
    EXPECT_NEAR(e->vPosition.x, c.wallAt * kMetre, 1.0);
    EXPECT_FLOAT_EQ(e->fDamage, 0.8f);
    // The explosion's owner reference names the operator, not the owner passed as the carrier.
    EXPECT_EQ(QReference_GetQTask(e->ptOwner), operator_);
    QTask_Delete(explosions[0]);
    World_RemoveDynCubeObj(world_, wall);
    wall->nType =
        QTask_GetBaseQTaskType(); // keeps the fixture from removing it twice
    QTask_Delete(operator_);
    operator_ = nullptr;
  }
}

TEST_F(ImpactGrenadeTest, CarrierNeverStopsItsOwnRound) {
  // The carrier stands astride the launch point; the wall is 10 m on.
  QTask *carrier = Wall(-kMetre, 2 * kMetre, nullptr);
  Wall(10 * kMetre, 11 * kMetre, nullptr);
  QTask *grenade = Launch({0, 0, 0}, float(kMetre), carrier);
  ASSERT_NE(grenade, nullptr);
  int32_t ticks = 0;
  // At 1 m a tick the round needs at least 10 ticks to reach 10 m. The cap of 20 stops an endless
  // loop if it never explodes.
  while (!All(ImpactGrenade_GetQTaskType()).empty() && ticks < 20) {
    Tick(grenade);
    ++ticks;
  }
  EXPECT_GE(ticks, 10);
  const std::vector<QTask *> explosions = All(Explosion0_GetQTaskType());
  ASSERT_EQ(explosions.size(), 1u);
  EXPECT_NEAR(Explosion0_Get(explosions[0])->vPosition.x, 10 * kMetre, 1.0);
  // No hit was logged, so the carrier was never struck on the way out.
  EXPECT_TRUE(vaq2test::Log().atHits.empty());
}

TEST_F(ImpactGrenadeTest, RadiusGivesFullDamageWithinHalfAndNoneBeyond) {
  constexpr float kRadius = 8.0f; // metres
  Wall(kMetre, 2 * kMetre, nullptr);
  // Behind the blast, away from the wall.
  struct Case {
    double metres;
    float expected; // of the full damage
  };
  // The blast sits at the wall's face at 1 m, and each target is placed that many metres behind
  // it. With an 8 m radius, 1 m and 3.9 m are inside half the radius and take full damage. At 6 m
  // the expected half matches a linear fall from 4 m to 8 m, (8 − 6) / (8 − 4) = 0.5, and 8.5 m
  // takes none.
  const Case cases[] = {{1.0, 1.0f}, {3.9, 1.0f}, {6.0, 0.5f}, {8.5, 0.0f}};
  std::vector<QTask *> targets;
  for (const Case &c : cases)
    targets.push_back(Target({kMetre - c.metres * kMetre, 0, 0}));
  QTask *grenade =
      Launch({0, 0, 0}, 2.0f * float(kMetre), owner_, kRadius, 1.0f);
  Tick(grenade);
  ASSERT_EQ(All(Explosion0_GetQTaskType()).size(), 1u);
  // The explosion is made on the grenade's tick but deals its damage on a later run, so the
  // dynamic children are run up to five times until damage appears.
  for (int32_t i = 0; i < 5 && g_damage.empty(); ++i)
    QTask_TriggerQTaskEventChildrenNoContext(dynamic_, QTASK_EVENT_RUN);
  ASSERT_EQ(g_damage.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].metres);
    EXPECT_EQ(g_damage[i].ptReceiver, targets[i]);
    EXPECT_NEAR(g_damage[i].fDamage, cases[i].expected, 0.01f);
  }
}

TEST_F(ImpactGrenadeTest, RoundThatMeetsNothingGoesAwayUnexploded) {
  QTask *grenade = Launch({0, 0, 0}, float(kMetre));
  ASSERT_NE(grenade, nullptr);
  // MAX_TICKS − 1 runs leave the round alive. The next run removes it with no explosion.
  for (int32_t i = 1; i < IMPACTGRENADE_MAX_TICKS; ++i)
    Tick(grenade);
  ASSERT_EQ(All(ImpactGrenade_GetQTaskType()).size(), 1u);
  // It falls and slows as it flies.
  EXPECT_LT(ImpactGrenade_Get(grenade)->vPosition.z, -kMetre);
  EXPECT_LT(ImpactGrenade_Get(grenade)->vVelocity.x, float(kMetre));
  Tick(grenade);
  EXPECT_TRUE(All(ImpactGrenade_GetQTaskType()).empty());
  EXPECT_TRUE(All(Explosion0_GetQTaskType()).empty());
}

TEST_F(ImpactGrenadeTest,
       LauncherRequestFliesAlongTheAimWithoutTheOperatorsMovement) {
  const Real64x3 at{0, 0, 0};
  ProjectileRequest r{};
  r.ptHandler = handler_;
  r.ptOwner = owner_;
  r.pvPosition = &at;
  r.pmAim = &kAlongX;
  r.pmOrientation = &kLevel;
  r.fSpeed = 60.0f;
  r.vMovement = Real32x3{100.0f, 200.0f, 300.0f};
  // The create-projectile handler of the grenade type is called directly, as a launcher would call
  // it.
  QTask_GetHandler(Weapon_GetCreateProjectileQTaskEvent(),
                   ImpactGrenade_GetQTaskType())
      .pfContext(nullptr, &r);
  const std::vector<QTask *> grenades = All(ImpactGrenade_GetQTaskType());
  ASSERT_EQ(grenades.size(), 1u);
  const ImpactGrenade *g = ImpactGrenade_Get(grenades[0]);
  // Speed 60 along the aim's forward axis, +x here, becomes 60 × 4096 / 30 = 8192 units a tick.
  // The operator's movement of (100, 200, 300) adds nothing.
  EXPECT_FLOAT_EQ(g->vVelocity.x, 60.0f * 4096.0f / 30.0f);
  EXPECT_FLOAT_EQ(g->vVelocity.y, 0.0f);
  EXPECT_FLOAT_EQ(g->vVelocity.z, 0.0f);
  // No parameters: the defaults of 1 m and full damage.
  EXPECT_FLOAT_EQ(g->fExplosionRadius, 1.0f);
  EXPECT_FLOAT_EQ(g->fExplosionDamage, 1.0f);
}

} // namespace
