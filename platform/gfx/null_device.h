#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/null_objects.h"

namespace platform::gfx {


// A device that never touches a GPU: it records every call as a readable line,
// tracks which of its objects are alive, and notes misuse (released, foreign or
// stale objects; resizing while buffers are referenced). Objects are named
// "<Kind>#<id>" in the log, ids counting from 1 in creation order.
class NullDevice : public Device {
 public:
  NullDevice();
  ~NullDevice() override;

  FeatureLevel GetFeatureLevel() const override;
  bool SupportsInstancing() const override;
  std::shared_ptr<DeviceContext> GetImmediateContext() override;
  std::shared_ptr<SwapChain> CreateSwapChain(platform::Window& window, int width, int height, Format,
                                             int bufferCount) override;
  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc&, const SubresourceData* initialData = nullptr) override;
  std::shared_ptr<ShaderResourceView> CreateShaderResourceView(Texture2D&) override;
  std::shared_ptr<Buffer> CreateBuffer(const BufferDesc&, const void* initialData) override;
  // Nothing is compiled: a source without a main function is refused, as a compiler would.
  std::shared_ptr<Shader> CreateShader(ShaderStage, std::string_view source, const std::string& name) override;
  std::shared_ptr<ShaderProgram> CreateShaderProgram(Shader& vertexStage, Shader& pixelStage) override;
  std::shared_ptr<InputLayout> CreateInputLayout(const InputElement* elements, std::size_t count,
                                                 Shader& vertexStage) override;
  std::shared_ptr<BlendState> CreateBlendState(const BlendDesc&) override;
  std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc&) override;
  std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc&) override;
  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc&) override;
  std::shared_ptr<RenderTargetView> CreateRenderTargetView(Texture2D&) override;
  std::shared_ptr<DepthStencilView> CreateDepthStencilView(Texture2D&) override;

  // One line per call, "Name(arguments)" with " -> result" where the call returns one, e.g.
  // "ClearRenderTargetView(RenderTargetView#3, 0.39215687, 0.58431375, 0.92941177, 1)".
  std::vector<std::string> Calls() const;
  // Lines of the calls with this name, in order.
  std::vector<std::string> CallsNamed(std::string_view name) const;
  void ClearCalls();

  // The next Present / ResizeBuffers of any of this device's swap chains returns
  // this result instead of doing its work. DeviceLost also marks every object
  // created so far as stale: using one afterwards is reported as misuse.
  void FailNextPresentWith(Result);
  void FailNextResizeWith(Result);
  // The next Create* call throws std::runtime_error.
  void FailNextCreation();
  void SetFeatureLevel(FeatureLevel);
  // A device without instanced drawing (the default offers it): instanced
  // draws and per-instance elements are then reported as misuse.
  void SetInstancingSupported(bool supported);

  // Names of the textures, views and swap chains still alive, in creation order.
  std::vector<std::string> LiveObjects() const;
  // One line per misuse seen; empty when the caller behaved.
  std::vector<std::string> Misuses() const;

  // Immediate-context state as last set.
  Viewport CurrentViewport() const;
  std::string BoundRenderTarget() const;  // object name or "null"
  std::string BoundDepthStencil() const;

  // Every draw of the immediate context so far, with what was bound for it.
  std::vector<NullDraw> Draws() const;
  void ClearDraws();
  // The current bytes of a buffer of this device.
  std::vector<std::uint8_t> BufferContents(Buffer&) const;

 private:
  std::shared_ptr<NullRecorder> recorder_;
  std::shared_ptr<NullContext> context_;
  FeatureLevel featureLevel_ = FeatureLevel::Level_11_0;
};

std::shared_ptr<NullDevice> CreateNullDevice();

}  // namespace platform::gfx
