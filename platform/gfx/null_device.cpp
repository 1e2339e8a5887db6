/*
 * Builds the null device's objects and forwards its queries and switches to a recorder and an
 * immediate context. A Create call composes its log text from the arguments, then validates and
 * constructs inside LoggedCreation, which adds the outcome to the line. Calls that take an
 * existing object first look its address up in the recorder, and read the object only once the
 * lookup says it is live. The recorder is shared by the device, the context and the created
 * objects, so log, misuse notes and injected failures end up in one place.
 */
#include "platform/gfx/null_device.h"

#include <stdexcept>

#include "platform/gfx/null_objects.h"
#include "platform/gfx/null_recorder.h"
#include "platform/gfx/validation.h"

namespace platform::gfx {
namespace {

// Runs a creation step, logging "<call> -> <name>" or "<call> -> throws".
template <typename Make>
auto LoggedCreation(NullRecorder& recorder, const std::string& call, const char* what, Make make) {
  // An injected failure is consumed before make runs, so nothing is validated, built or
  // registered. Object lookups that a caller did beforehand have already happened by then.
  if (recorder.TakeCreationFailure()) {
    // With a failure pending, a static 64-byte vertex buffer request logs "CreateBuffer(Vertex,
    // 64, static) -> throws".
    recorder.Log(call + " -> throws");
    throw std::runtime_error(std::string("cannot create ") + what + ": injected failure");
  }
  try {
    // The line can only be written after make returns, because the name comes from the finished
    // object.
    auto object = make();
    recorder.Log(call + " -> " + object->Name());
    return object;
  } catch (...) {
    // Failed validation lands here too, since the validators run inside make. The bare rethrow
    // keeps the exception's own type and message for the caller.
    recorder.Log(call + " -> throws");
    throw;
  }
}

}  // namespace

// The context is built from recorder_, not from a parameter, so recorder_ has to stay declared
// before context_ in the class: members are initialised in declaration order.
NullDevice::NullDevice()
    : recorder_(std::make_shared<NullRecorder>()), context_(std::make_shared<NullContext>(recorder_)) {}

// Created objects hold their own reference to the recorder, so they can outlive the device and
// still unregister themselves.
NullDevice::~NullDevice() = default;

FeatureLevel NullDevice::GetFeatureLevel() const { return featureLevel_; }

bool NullDevice::SupportsInstancing() const { return recorder_->Instancing(); }

// The flag lives in the recorder because two places read it: CreateInputLayout here and the
// context's instanced draw. Layouts created earlier are not revisited.
void NullDevice::SetInstancingSupported(bool supported) { recorder_->SetInstancing(supported); }

// The same context is returned on each call, so bindings and recorded draws carry over between
// callers.
std::shared_ptr<DeviceContext> NullDevice::GetImmediateContext() { return context_; }

std::shared_ptr<SwapChain> NullDevice::CreateSwapChain(platform::Window&, int width, int height, Format format,
                                                       int bufferCount) {
  std::string call = "CreateSwapChain(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                     ToString(format) + ", " + std::to_string(bufferCount) + ")";
  // Validation sits inside the lambda so that a refused size or format still leaves a "-> throws"
  // line before the exception reaches the caller. The window plays no part.
  return LoggedCreation(*recorder_, call, "the swap chain", [&] {
    ValidateSwapChainRequest(width, height, format, bufferCount);
    return std::make_shared<NullSwapChain>(recorder_, width, height, format, bufferCount);
  });
}

std::shared_ptr<Texture2D> NullDevice::CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData) {
  // The log only notes that initial data was given. The data is validated below but not handed to
  // the texture, which keeps just its description.
  std::string call = "CreateTexture2D(" + DescribeTexture(desc) + (initialData ? ", data" : "") + ")";
  return LoggedCreation(*recorder_, call, "the texture", [&] {
    ValidateTextureDesc(desc, "the texture");
    ValidateTextureData(desc, initialData);
    return std::make_shared<NullTexture>(recorder_, desc);
  });
}

std::shared_ptr<ShaderResourceView> NullDevice::CreateShaderResourceView(Texture2D& texture) {
  // The cast to the interface type matters: objects register under the address of their interface
  // part, which can differ from the address of another base. The lookup has to use the same
  // pointer type as the constructor.
  auto lookup = recorder_->Use(static_cast<const Texture2D*>(&texture), "Texture2D", "CreateShaderResourceView");
  std::string call = "CreateShaderResourceView(" + (lookup.live ? lookup.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the shader resource view", [&] {
    // This test comes before texture.Desc(), because an object that is not live must not be read.
    // Throwing inside the lambda gets the refusal logged.
    if (!lookup.live) {
      throw std::runtime_error("cannot create the shader resource view: texture is not from this device");
    }
    if (!texture.Desc().shaderResource) {
      throw std::runtime_error("cannot create the shader resource view: the texture was not created for shaders");
    }
    // The downcast relies on the live lookup above. The view receives an owning reference, so the
    // texture stays alive at least as long as the view.
    return std::make_shared<NullShaderResourceView>(recorder_, static_cast<NullTexture&>(texture).shared_from_this());
  });
}

std::shared_ptr<Buffer> NullDevice::CreateBuffer(const BufferDesc& desc, const void* initialData) {
  // Indexed by the numeric value of BufferKind, so the order must follow the enum and a new kind
  // needs an entry here.
  static const char* const kinds[] = {"Vertex", "Index", "Constant"};
  std::string call = std::string("CreateBuffer(") + kinds[static_cast<int>(desc.kind)] + ", " +
                     std::to_string(desc.byteWidth) + (desc.dynamic ? ", dynamic" : ", static") + ")";
  return LoggedCreation(*recorder_, call, "the buffer", [&] {
    ValidateBufferRequest(desc, initialData);
    return std::make_shared<NullBuffer>(recorder_, desc, initialData);
  });
}

std::shared_ptr<Shader> NullDevice::CreateShader(ShaderStage stage, std::string_view source, const std::string& name) {
  std::string call = std::string("CreateShader(") + ToString(stage) + ", " + name + ")";
  return LoggedCreation(*recorder_, call, "the shader", [&] {
    // The source is only checked; the shader object receives its stage and name, not the text.
    ValidateShaderSource(stage, source, name);
    return std::make_shared<NullShader>(recorder_, stage, name);
  });
}

std::shared_ptr<ShaderProgram> NullDevice::CreateShaderProgram(Shader& vertexStage, Shader& pixelStage) {
  // Both stages are looked up before either is judged, so the log line shows which one was bad,
  // for example "invalid" first and a real name second.
  auto vertex = recorder_->Use(static_cast<const Shader*>(&vertexStage), "Shader", "CreateShaderProgram");
  auto pixel = recorder_->Use(static_cast<const Shader*>(&pixelStage), "Shader", "CreateShaderProgram");
  std::string call = "CreateShaderProgram(" + (vertex.live ? vertex.name : std::string("invalid")) + ", " +
                     (pixel.live ? pixel.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the shader program", [&] {
    if (!vertex.live || !pixel.live) throw std::runtime_error("cannot create the shader program: stage is not from this device");
    ValidateProgramStages(vertexStage, pixelStage);
    // The program is named after its stages: "a" and "b" give "a+b".
    return std::make_shared<NullShaderProgram>(recorder_, vertexStage.Name() + "+" + pixelStage.Name());
  });
}

std::shared_ptr<InputLayout> NullDevice::CreateInputLayout(const InputElement* elements, std::size_t count,
                                                           Shader& vertexStage) {
  auto shader = recorder_->Use(static_cast<const Shader*>(&vertexStage), "Shader", "CreateInputLayout");
  std::string call = "CreateInputLayout(";
  for (std::size_t i = 0; i < count; ++i) {
    // A null semantic is printed as "?" because building a std::string from a null pointer is
    // undefined, and this text is composed before the elements are validated. Each entry ends in
    // ", " since the shader name always follows, even when count is 0.
    call += std::string(elements[i].semantic ? elements[i].semantic : "?") + " " + ToString(elements[i].format) +
            (elements[i].inputSlot == kInstanceSlot ? " per instance" : "") + ", ";
  }
  call += (shader.live ? shader.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the input layout", [&] {
    if (!shader.live) throw std::runtime_error("cannot create the input layout: shader is not from this device");
    // Without instancing, a single element in the instance slot refuses the whole layout. This
    // runs after the shader check and before LayoutElements processes the list.
    if (!recorder_->Instancing()) {
      for (std::size_t i = 0; i < count; ++i) {
        if (elements[i].inputSlot == kInstanceSlot) {
          throw std::runtime_error("cannot create the input layout: the device offers no per-instance elements");
        }
      }
    }
    return std::make_shared<NullInputLayout>(recorder_, LayoutElements(elements, count, vertexStage));
  });
}

std::shared_ptr<BlendState> NullDevice::CreateBlendState(const BlendDesc& desc) {
  // Unlike the depth stencil and sampler states, a blend state has no validation step, so its
  // description is stored as given.
  return LoggedCreation(*recorder_, "CreateBlendState(" + Describe(desc) + ")", "the blend state",
                        [&] { return std::make_shared<NullBlendState>(recorder_, "BlendState", desc); });
}

std::shared_ptr<DepthStencilState> NullDevice::CreateDepthStencilState(const DepthStencilDesc& desc) {
  return LoggedCreation(*recorder_, "CreateDepthStencilState(" + Describe(desc) + ")", "the depth stencil state", [&] {
    ValidateDepthStencilDesc(desc);
    return std::make_shared<NullDepthStencilState>(recorder_, "DepthStencilState", desc);
  });
}

std::shared_ptr<RasterizerState> NullDevice::CreateRasterizerState(const RasterizerDesc& desc) {
  return LoggedCreation(*recorder_, "CreateRasterizerState(" + Describe(desc) + ")", "the rasterizer state",
                        [&] { return std::make_shared<NullRasterizerState>(recorder_, "RasterizerState", desc); });
}

std::shared_ptr<SamplerState> NullDevice::CreateSamplerState(const SamplerDesc& desc) {
  return LoggedCreation(*recorder_, "CreateSamplerState(" + Describe(desc) + ")", "the sampler state", [&] {
    ValidateSamplerDesc(desc);
    return std::make_shared<NullSamplerState>(recorder_, "SamplerState", desc);
  });
}

std::shared_ptr<RenderTargetView> NullDevice::CreateRenderTargetView(Texture2D& texture) {
  auto lookup = recorder_->Use(static_cast<const Texture2D*>(&texture), "Texture2D", "CreateRenderTargetView");
  std::string call = "CreateRenderTargetView(" + (lookup.live ? lookup.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the render target view", [&] {
    if (!lookup.live) throw std::runtime_error("cannot create the render target view: texture is not from this device");
    ValidateRenderTargetSource(texture.Desc());
    // The reference held by this view also counts for swap chain buffers: while a view of buffer 0
    // exists, NullSwapChain::ResizeBuffers refuses to run.
    return std::make_shared<NullRenderTargetView>(recorder_, static_cast<NullTexture&>(texture).shared_from_this());
  });
}

std::shared_ptr<DepthStencilView> NullDevice::CreateDepthStencilView(Texture2D& texture) {
  auto lookup = recorder_->Use(static_cast<const Texture2D*>(&texture), "Texture2D", "CreateDepthStencilView");
  std::string call = "CreateDepthStencilView(" + (lookup.live ? lookup.name : std::string("invalid")) + ")";
  return LoggedCreation(*recorder_, call, "the depth stencil view", [&] {
    if (!lookup.live) throw std::runtime_error("cannot create the depth stencil view: texture is not from this device");
    ValidateDepthStencilSource(texture.Desc());
    return std::make_shared<NullDepthStencilView>(recorder_, static_cast<NullTexture&>(texture).shared_from_this());
  });
}

std::vector<std::string> NullDevice::Calls() const { return recorder_->Calls(); }

std::vector<std::string> NullDevice::CallsNamed(std::string_view name) const {
  std::vector<std::string> matching;
  for (const std::string& line : recorder_->Calls()) {
    // Requiring "(" right after the name keeps longer names out: "Draw" matches "Draw(3, 0)" but
    // not "DrawIndexed(6, 0, 0)". The strict size test comes first so that line[name.size()] is a
    // real character.
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '(') {
      matching.push_back(line);
    }
  }
  return matching;
}

void NullDevice::ClearCalls() { recorder_->ClearCalls(); }

void NullDevice::FailNextPresentWith(Result result) { recorder_->SetPresentFailure(result); }

void NullDevice::FailNextResizeWith(Result result) { recorder_->SetResizeFailure(result); }

void NullDevice::FailNextCreation() { recorder_->SetCreationFailure(); }

// Changes only what GetFeatureLevel reports; the Create calls do not consult it.
void NullDevice::SetFeatureLevel(FeatureLevel level) { featureLevel_ = level; }

std::vector<std::string> NullDevice::LiveObjects() const { return recorder_->LiveObjects(); }

std::vector<std::string> NullDevice::Misuses() const { return recorder_->Misuses(); }

Viewport NullDevice::CurrentViewport() const { return context_->CurrentViewport(); }

std::string NullDevice::BoundRenderTarget() const { return context_->BoundRenderTarget(); }

std::string NullDevice::BoundDepthStencil() const { return context_->BoundDepthStencil(); }

std::vector<NullDraw> NullDevice::Draws() const { return context_->Draws(); }

// Drops the recorded draws but leaves the call log and the bindings alone, just as ClearCalls
// leaves the draws.
void NullDevice::ClearDraws() { context_->ClearDraws(); }

std::vector<std::uint8_t> NullDevice::BufferContents(Buffer& buffer) const {
  // A foreign or released buffer is refused before the downcast. The caller gets a copy of the
  // bytes, so later updates do not show in it.
  auto lookup = recorder_->Use(static_cast<const Buffer*>(&buffer), "Buffer", "BufferContents");
  if (!lookup.live) throw std::invalid_argument("BufferContents: the buffer is not a live buffer of this device");
  return static_cast<NullBuffer&>(buffer).Bytes();
}

std::shared_ptr<NullDevice> CreateNullDevice() { return std::make_shared<NullDevice>(); }

}  // namespace platform::gfx
