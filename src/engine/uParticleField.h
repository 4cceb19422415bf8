// What snow and rain share: up to 1000 particles placed at random over a
// target, each step moved by the time that passed and then drawn over it,
// with every drawn particle's rectangle reported for the next frame to put
// back. TSnow and TRain say only how a particle is placed, moved and drawn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uMath.h"  // SpeedTableValue
#include "core/uPixelView.h"
#include "core/uRandom.h"
#include "engine/uDirtyRects.h"
#include "package/uPackageNames.h"  // kMaxWeatherParticles, shared with the packer

namespace veldra {

// The target, the count and the inputs of a particle field, whatever its particles.
class TParticleFieldBase {
 public:
  // The bitmap the particles fall over (the engine's composite); borrowed. Its
  // size is read at every Init and Step, so it may be resized in between.
  void SetTarget(TBitmap32* target) {
    FTarget = target;
    FView = {};
  }
  // Or rows lent for the next Step (a front end's window image).
  void SetTarget(const TPixelView& view) {
    FTarget = nullptr;
    FView = view;
  }
  // Count = n, at most 1000 (a negative n gives no particles).
  void SetCount(int32_t n) { Count = std::clamp(n, 0, kMaxWeatherParticles); }

  // Inputs the engine sets before every Step.
  int32_t SpeedIndex = 2;  // index into the speed table; outside 0..20 it takes the nearest end
  int32_t SpeedPercent = 100;
  int32_t Elapsed = 0;  // milliseconds since the previous frame
  int32_t Opacity = 0;  // in tenths
  // When set, Step adds the rectangle of every particle it draws.
  TDirtyRects* Dirty = nullptr;

  int32_t Count = 0;

 protected:
  TPixelView Target() const { return FTarget != nullptr ? TPixelView(*FTarget) : FView; }
  // How far a step moves at the speed table's value for SpeedIndex and at
  // SpeedPercent, with Elapsed counted in steps of msPerUnit.
  double StepSpeed(double msPerUnit) const {
    return static_cast<double>(Elapsed) / msPerUnit * SpeedTableValue(SpeedIndex) / 100 * SpeedPercent / 100;
  }
  // A particle drawn over columns left..right-1 and rows top..bottom-1.
  void ReportCovered(int64_t left, int64_t top, int64_t right, int64_t bottom) const {
    if (Dirty != nullptr) Dirty->Add(left, top, right, bottom);
  }

 private:
  TBitmap32* FTarget = nullptr;
  TPixelView FView;
};

// The particle array and the skeleton of placing and stepping it. TParticle
// has at least X, Y (double) and Size.
template <class TParticle>
class TParticleField : public TParticleFieldBase {
 public:
  std::vector<TParticle> Particles;

 protected:
  // Count particles over the target's current size, each drawing at random
  // its X, its Y, then what spawn(particle) draws.
  template <class TSpawn>
  void SpawnAll(TSpawn spawn) {
    // Count is a public field, so it is bounded again before it sizes the array.
    Particles.assign(static_cast<size_t>(std::clamp(Count, 0, kMaxWeatherParticles)), TParticle{});
    const TPixelView target = Target();
    const int32_t width = target.Width, height = target.Height;
    for (TParticle& particle : Particles) {
      particle.X = Random(width);
      particle.Y = Random(height);
      spawn(particle);
    }
  }
  // Moves every particle (move(particle, width, height)), then draws every one
  // (draw(target, particle)). Without a target the particles still move, over
  // a size of 0 by 0, and nothing is drawn. Allocates nothing.
  template <class TMove, class TDraw>
  void StepAll(TMove move, TDraw draw) {
    const TPixelView target = Target();
    const int32_t width = target.Width, height = target.Height;
    for (TParticle& particle : Particles) move(particle, width, height);
    if (target.Empty()) return;
    for (const TParticle& particle : Particles) draw(target, particle);
  }
};

}  // namespace veldra
