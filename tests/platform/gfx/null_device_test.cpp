/*
 * Checks the null graphics device, which draws nothing but keeps a text log of calls, a list of
 * misuses and a list of live objects. Tests issue calls through the device, its immediate context
 * and a swap chain, then compare those records. Objects are named by type and a number that rises
 * with each creation, so the order of creation decides the expected strings. Invalid creation
 * requests throw, a bad resize returns Failed, and wrong use of existing objects is noted as a
 * misuse.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/scripted_window.h"

namespace platform::gfx {
namespace {

// Matches a part of a line, so callers need not know object numbers or the full wording.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// A valid depth texture description, which the tests for invalid requests spoil in chosen fields.
Texture2DDesc DepthDesc(int width, int height) {
  Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = Format::D24_UNORM_S8_UINT;
  desc.depthStencil = true;
  return desc;
}

class NullDeviceTest : public ::testing::Test {
 protected:
  // Window-size resources as the game builds them: swap chain, its buffer's view, a depth view.
  void CreateResources(int width, int height) {
    // On a fresh device this order yields SwapChain#1, Texture2D#2, RenderTargetView#3,
    // Texture2D#4 and DepthStencilView#5. Many expectations spell out these names, so a creation
    // added or moved here changes them.
    swapChain = device->CreateSwapChain(window, width, height, Format::B8G8R8A8_UNORM, 2);
    auto buffer = swapChain->GetBuffer(0);
    rtv = device->CreateRenderTargetView(*buffer);
    // This local handle and the buffer's end with the function. From then on the depth texture
    // lives only through its view, while the buffer is also held by the swap chain.
    auto depth = device->CreateTexture2D(DepthDesc(width, height));
    dsv = device->CreateDepthStencilView(*depth);
  }

  std::shared_ptr<NullDevice> device = CreateNullDevice();
  std::shared_ptr<DeviceContext> context = device->GetImmediateContext();
  ScriptedWindow window{WindowDesc{"test", "test", 800, 600}};
  std::shared_ptr<SwapChain> swapChain;
  std::shared_ptr<RenderTargetView> rtv;
  std::shared_ptr<DepthStencilView> dsv;
};

TEST_F(NullDeviceTest, RecordsEveryCallWithItsArguments) {
  CreateResources(800, 600);
  const float cornflower[4] = {100 / 255.f, 149 / 255.f, 237 / 255.f, 1};
  context->ClearRenderTargetView(*rtv, cornflower);
  context->ClearDepthStencilView(*dsv, 1.0f, 0);
  context->OMSetRenderTargets(rtv.get(), dsv.get());
  context->RSSetViewports(Viewport{0, 0, 800, 600, 0, 1});
  context->Flush();
  EXPECT_EQ(swapChain->Present(1), Result::Ok);
  context->OMSetRenderTargets(nullptr, nullptr);

  // Creations show the new object's name after the arrow, Present its result, and an unbound slot
  // reads null. Colours keep eight digits, so 100 / 255 reads 0.39215687.
  std::vector<std::string> expected = {
      "CreateSwapChain(800, 600, B8G8R8A8_UNORM, 2) -> SwapChain#1",
      "GetBuffer(SwapChain#1, 0) -> Texture2D#2",
      "CreateRenderTargetView(Texture2D#2) -> RenderTargetView#3",
      "CreateTexture2D(800x600, D24_UNORM_S8_UINT, depthStencil) -> Texture2D#4",
      "CreateDepthStencilView(Texture2D#4) -> DepthStencilView#5",
      "ClearRenderTargetView(RenderTargetView#3, 0.39215687, 0.58431375, 0.92941177, 1)",
      "ClearDepthStencilView(DepthStencilView#5, 1, 0)",
      "OMSetRenderTargets(RenderTargetView#3, DepthStencilView#5)",
      "RSSetViewports(0, 0, 800, 600, 0, 1)",
      "Flush()",
      "Present(SwapChain#1, 1) -> Ok",
      "OMSetRenderTargets(null, null)",
  };
  EXPECT_EQ(device->Calls(), expected);
  // The filtered list keeps the calls in the order they were made.
  EXPECT_EQ(device->CallsNamed("OMSetRenderTargets"),
            (std::vector<std::string>{"OMSetRenderTargets(RenderTargetView#3, DepthStencilView#5)",
                                      "OMSetRenderTargets(null, null)"}));
  EXPECT_TRUE(device->Misuses().empty());
}

TEST_F(NullDeviceTest, ContextStateReflectsLastCalls) {
  CreateResources(640, 480);
  context->OMSetRenderTargets(rtv.get(), dsv.get());
  context->RSSetViewports(Viewport{10, 20, 300, 200, 0.25f, 0.75f});
  EXPECT_EQ(device->BoundRenderTarget(), "RenderTargetView#3");
  EXPECT_EQ(device->BoundDepthStencil(), "DepthStencilView#5");
  Viewport viewport = device->CurrentViewport();
  EXPECT_EQ(viewport.x, 10);
  EXPECT_EQ(viewport.y, 20);
  EXPECT_EQ(viewport.width, 300);
  EXPECT_EQ(viewport.height, 200);
  EXPECT_EQ(viewport.minDepth, 0.25f);
  EXPECT_EQ(viewport.maxDepth, 0.75f);
  // A depth view may be bound without a render target.
  context->OMSetRenderTargets(nullptr, dsv.get());
  EXPECT_EQ(device->BoundRenderTarget(), "null");
}

// A planned fault waits for its own kind of call: the other kind is called first and succeeds
// without using it up. The call after the fault succeeds again.
TEST_F(NullDeviceTest, InjectedFaultsAffectOnlyTheNextCall) {
  struct Case {
    Result injected;
    bool onPresent;
  };
  for (Case c : {Case{Result::DeviceLost, true}, Case{Result::Failed, true}, Case{Result::DeviceLost, false},
                 Case{Result::Failed, false}}) {
    SCOPED_TRACE(std::string(ToString(c.injected)) + (c.onPresent ? " on Present" : " on ResizeBuffers"));
    // A new device per case keeps faults and log lines of earlier cases out of the final search
    // for the injected result.
    auto fresh = CreateNullDevice();
    auto chain = fresh->CreateSwapChain(window, 100, 50, Format::B8G8R8A8_UNORM, 2);
    if (c.onPresent) {
      fresh->FailNextPresentWith(c.injected);
      EXPECT_EQ(chain->ResizeBuffers(2, 100, 50, Format::B8G8R8A8_UNORM), Result::Ok);
      EXPECT_EQ(chain->Present(1), c.injected);
      EXPECT_EQ(chain->Present(1), Result::Ok);
    } else {
      fresh->FailNextResizeWith(c.injected);
      EXPECT_EQ(chain->Present(1), Result::Ok);
      EXPECT_EQ(chain->ResizeBuffers(2, 200, 100, Format::B8G8R8A8_UNORM), c.injected);
      EXPECT_EQ(chain->GetBuffer(0)->Desc().width, 100) << "a failed resize keeps the old buffers";
      EXPECT_EQ(chain->ResizeBuffers(2, 200, 100, Format::B8G8R8A8_UNORM), Result::Ok);
      // The repeated request takes effect now: the width goes from 100 to 200 only with the
      // successful call.
      EXPECT_EQ(chain->GetBuffer(0)->Desc().width, 200);
    }
    EXPECT_TRUE(Contains(fresh->Calls(), std::string("-> ") + ToString(c.injected)));
  }
}

TEST_F(NullDeviceTest, ObjectsFromBeforeADeviceLossAreReportedWhenUsed) {
  CreateResources(320, 240);
  device->FailNextPresentWith(Result::DeviceLost);
  ASSERT_EQ(swapChain->Present(1), Result::DeviceLost);
  // Losing the device is no misuse in itself; only later use of an old object is.
  EXPECT_TRUE(device->Misuses().empty());

  const float black[4] = {0, 0, 0, 1};
  // The call neither throws nor returns an error, so the misuse list is the only place where the
  // stale view shows.
  context->ClearRenderTargetView(*rtv, black);
  ASSERT_EQ(device->Misuses().size(), 1u);
  EXPECT_NE(device->Misuses()[0].find("RenderTargetView#3 was created before the device was lost"), std::string::npos);

  // Rebuilt resources are fine.
  context->OMSetRenderTargets(nullptr, nullptr);
  // The old objects are dropped before new ones are made under the same members. The rebuilt set
  // belongs to the time after the loss and may be used freely.
  rtv.reset();
  dsv.reset();
  swapChain.reset();
  CreateResources(320, 240);
  context->ClearRenderTargetView(*rtv, black);
  EXPECT_EQ(swapChain->Present(1), Result::Ok);
  // Still the one entry from before the rebuild, so the new objects added none.
  EXPECT_EQ(device->Misuses().size(), 1u);
}

// Releasing the view leaves Texture2D#2 listed, because the swap chain still owns it. Texture2D#4
// has no owner but its view and disappears along with that.
TEST_F(NullDeviceTest, TracksLiveObjectsAndUseOfReleasedOnes) {
  CreateResources(64, 64);
  EXPECT_EQ(device->LiveObjects(), (std::vector<std::string>{"SwapChain#1", "Texture2D#2", "RenderTargetView#3",
                                                             "Texture2D#4", "DepthStencilView#5"}));
  RenderTargetView* stale = rtv.get();
  rtv.reset();
  EXPECT_EQ(device->LiveObjects(),
            (std::vector<std::string>{"SwapChain#1", "Texture2D#2", "Texture2D#4", "DepthStencilView#5"}));

  // The address is only looked up, never followed.
  const float white[4] = {1, 1, 1, 1};
  context->ClearRenderTargetView(*stale, white);
  context->OMSetRenderTargets(stale, nullptr);
  // One entry for the clear and one for the binding; the log writes the released view as invalid
  // because its name can no longer be looked up.
  ASSERT_EQ(device->Misuses().size(), 2u);
  EXPECT_NE(device->Misuses()[0].find("ClearRenderTargetView: RenderTargetView that is released"), std::string::npos);
  EXPECT_EQ(device->Calls().back(), "OMSetRenderTargets(invalid, null)");

  dsv.reset();
  swapChain.reset();
  EXPECT_TRUE(device->LiveObjects().empty()) << "the depth view held the last reference to its texture";
}

// The context takes plain pointers but shares ownership of what is bound, so dropping the
// fixture's handles changes nothing at first. Unbinding ends both views and the depth texture, and
// leaves the swap chain with its buffer.
TEST_F(NullDeviceTest, BoundViewsStayAliveUntilUnbound) {
  CreateResources(64, 64);
  context->OMSetRenderTargets(rtv.get(), dsv.get());
  rtv.reset();
  dsv.reset();
  EXPECT_TRUE(Contains(device->LiveObjects(), "RenderTargetView#3"));
  EXPECT_TRUE(Contains(device->LiveObjects(), "DepthStencilView#5"));
  context->OMSetRenderTargets(nullptr, nullptr);
  EXPECT_EQ(device->LiveObjects(), (std::vector<std::string>{"SwapChain#1", "Texture2D#2"}));
}

TEST_F(NullDeviceTest, ResizeRefusesWhileBuffersAreReferencedAndKeepsZeroSizes) {
  CreateResources(800, 600);
  context->OMSetRenderTargets(rtv.get(), dsv.get());
  rtv.reset();
  // Still bound: the context holds the view, the view holds buffer 0.
  EXPECT_EQ(swapChain->ResizeBuffers(2, 1024, 768, Format::B8G8R8A8_UNORM), Result::Failed);
  ASSERT_EQ(device->Misuses().size(), 1u);
  EXPECT_NE(device->Misuses()[0].find("Texture2D#2 of SwapChain#1 is still referenced"), std::string::npos);

  // Releases the last reference to the render target view and through it the one to buffer 0,
  // which lets the resize go ahead.
  context->OMSetRenderTargets(nullptr, nullptr);
  EXPECT_EQ(swapChain->ResizeBuffers(2, 1024, 768, Format::B8G8R8A8_UNORM), Result::Ok);
  auto buffer = swapChain->GetBuffer(0);
  EXPECT_EQ(buffer->Desc().width, 1024);
  EXPECT_EQ(buffer->Desc().height, 768);
  // A held buffer handle would block the next resize just as a bound view does.
  buffer.reset();

  // Zero is kept as the buffer's size and not replaced by the window's, and a buffer count of 0 is
  // accepted as well.
  EXPECT_EQ(swapChain->ResizeBuffers(0, 0, 0, Format::Unknown), Result::Ok);
  buffer = swapChain->GetBuffer(0);
  EXPECT_EQ(buffer->Desc().width, 0);
  EXPECT_EQ(buffer->Desc().height, 0);
  EXPECT_EQ(buffer->Desc().format, Format::B8G8R8A8_UNORM) << "Unknown keeps the format";
  EXPECT_TRUE(buffer->Desc().renderTarget);
  buffer.reset();

  // No buffer is referenced any more, so these two fail for their arguments alone: a negative
  // width and a depth format for a colour buffer.
  EXPECT_EQ(swapChain->ResizeBuffers(2, -1, 10, Format::B8G8R8A8_UNORM), Result::Failed);
  EXPECT_EQ(swapChain->ResizeBuffers(2, 10, 10, Format::D24_UNORM_S8_UINT), Result::Failed);
}

TEST_F(NullDeviceTest, InvalidRequestsThrowAndAreLogged) {
  struct Case {
    const char* name;
    Texture2DDesc desc;
    const char* message;
  };
  // Each description starts out valid and is broken in one respect, so the message can be tied to
  // a single rule.
  Texture2DDesc negative = DepthDesc(-1, 4);
  Texture2DDesc noFormat = DepthDesc(4, 4);
  noFormat.format = Format::Unknown;
  Texture2DDesc colourDepth = DepthDesc(4, 4);
  colourDepth.format = Format::R8G8B8A8_UNORM;
  Texture2DDesc depthTarget = DepthDesc(4, 4);
  // Moves the texture from depth to render target use but keeps the depth format, which is the
  // mismatch wanted here.
  depthTarget.depthStencil = false;
  depthTarget.renderTarget = true;
  Texture2DDesc array = DepthDesc(4, 4);
  array.arraySize = 6;
  Texture2DDesc noMips = DepthDesc(4, 4);
  noMips.mipLevels = 0;
  for (const Case& c : {Case{"negative", negative, "negative size -1x4"}, Case{"no format", noFormat, "Unknown"},
                        Case{"colour depth", colourDepth, "depth stencil needs D24_UNORM_S8_UINT"},
                        Case{"depth target", depthTarget, "render target needs a colour format"},
                        Case{"array", array, "texture arrays"}, Case{"no mips", noMips, "mipLevels"}}) {
    SCOPED_TRACE(c.name);
    try {
      device->CreateTexture2D(c.desc);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("cannot create the texture"), std::string::npos) << error.what();
    }
    // A refused creation is still logged, with the exception in place of an object name.
    EXPECT_NE(device->Calls().back().find("-> throws"), std::string::npos);
  }

  auto depth = device->CreateTexture2D(DepthDesc(4, 4));
  // The texture is valid but was not created as a render target; the swap chain buffer further
  // down fails the opposite way as a depth stencil.
  EXPECT_THROW(device->CreateRenderTargetView(*depth), std::runtime_error);
  EXPECT_THROW(device->CreateSwapChain(window, 4, 4, Format::D24_UNORM_S8_UINT, 2), std::runtime_error);
  EXPECT_THROW(device->CreateSwapChain(window, 4, 4, Format::B8G8R8A8_UNORM, 0), std::runtime_error);
  auto chain = device->CreateSwapChain(window, 4, 4, Format::B8G8R8A8_UNORM, 2);
  // Only buffer 0 can be fetched, even though the chain was created with two.
  EXPECT_THROW(chain->GetBuffer(1), std::runtime_error);
  auto buffer = chain->GetBuffer(0);
  EXPECT_THROW(device->CreateDepthStencilView(*buffer), std::runtime_error);
}

TEST_F(NullDeviceTest, InjectedCreationFailureThrowsOnce) {
  device->FailNextCreation();
  EXPECT_THROW(device->CreateSwapChain(window, 8, 8, Format::B8G8R8A8_UNORM, 2), std::runtime_error);
  EXPECT_EQ(device->Calls().back(), "CreateSwapChain(8, 8, B8G8R8A8_UNORM, 2) -> throws");
  // The planned failure is spent by now. The returned chain is not stored and dies with the
  // statement, which is why no live object remains.
  EXPECT_NO_THROW(device->CreateSwapChain(window, 8, 8, Format::B8G8R8A8_UNORM, 2));
  EXPECT_TRUE(device->LiveObjects().empty()) << "the second swap chain was a temporary";
}

TEST_F(NullDeviceTest, ObjectsOfAnotherDeviceAreRejected) {
  auto other = CreateNullDevice();
  auto foreign = other->CreateTexture2D(DepthDesc(4, 4));
  // Unlike a stale view in a clear, a foreign texture stops the creation with an exception, and
  // the misuse is recorded on the device that was asked.
  EXPECT_THROW(device->CreateDepthStencilView(*foreign), std::runtime_error);
  EXPECT_TRUE(Contains(device->Misuses(), "not from this device"));
}

}  // namespace
}  // namespace platform::gfx
