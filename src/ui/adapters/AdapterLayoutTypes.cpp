/*
 * Makes the adapter, clip and night components creatable from layouts by tying layout names to
 * their members. Fields are bound straight to a member, while properties go through a function
 * because setting them takes more than a plain store. Registration runs once, during start-up or
 * on an earlier explicit call.
 */
#include "ui/adapters/AdapterLayoutTypes.h"

#include <functional>
#include <string>

#include "engine/render/RenderLayoutTypes.h"
#include "engine/ui/LayoutTypes.h"
#include "ui/adapters/DebugUILine.h"
#include "ui/adapters/UIBGAdapter.h"
#include "ui/adapters/UIClipEffect.h"
#include "ui/adapters/UIClipSpine.h"
#include "ui/adapters/UIEffectClip.h"
#include "ui/adapters/UINight.h"
#include "ui/adapters/UIParticleTime.h"
#include "ui/adapters/UISpineAdapter.h"

namespace sprout {

void RegisterUiAdapterLayoutTypes() {
  // A function-local flag lets the start-up initialiser below and direct callers both use this
  // function; later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  using namespace engine;

  // keepInSafeArea goes through its setter, which also adapts again. Before Start the setter only
  // stores the value, because there is no remembered rectangle yet.
  LayoutType<UIBGAdapter>("UIBGAdapter")
      .Field("mTransform", &UIBGAdapter::mTransform)
      .Field("adapterType", &UIBGAdapter::adapterType)
      .Field("expandSize", &UIBGAdapter::expandSize)
      .Property("keepInSafeArea", &UIBGAdapter::SetKeepInSafeArea);
  LayoutType<UISpineAdapter>("UISpineAdapter")
      .Field("adapterType", &UISpineAdapter::adapterType)
      .Property("keepInSafeArea", &UISpineAdapter::SetKeepInSafeArea);
  LayoutType<UIClipEffect>("UIClipEffect").Field("maskRect", &UIClipEffect::maskRect);
  LayoutType<UIClipSpine>("UIClipSpine").Field("ClipRenderers", &UIClipSpine::ClipRenderers);
  LayoutType<UIEffectClip>("UIEffectClip").Field("m_scrollView", &UIEffectClip::m_scrollView);
  LayoutType<UIParticleTime>("UIParticleTime").Field("waitTime", &UIParticleTime::waitTime);
  // A layout gives the material as a name, so the property's function looks it up and stores the
  // resulting material.
  LayoutType<UINight>("UINight")
      .Field("size", &UINight::size)
      .Field("edgeBlurLength", &UINight::edgeBlurLength)
      .Field("pos", &UINight::pos)
      .Property("material", std::function<void(UINight&, std::string)>(
                                [](UINight& night, const std::string& name) { night.material = LayoutMaterial(name); }));
  LayoutType<DebugUILine>("DebugUILine");
}

// Layouts are read before any script runs, so the types are there from start-up.
static const bool registeredAtStart = (RegisterUiAdapterLayoutTypes(), true);

}  // namespace sprout
