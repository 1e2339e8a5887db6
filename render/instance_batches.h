#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/effects.h"
#include "platform/gfxkit/model.h"
#include "platform/math/matrix.h"

namespace render {

// Instanced drawing of the frame's model instances, where the device offers
// it: the instances' records (world matrix and normal matrix) are gathered
// for the whole frame, uploaded once into one buffer, and each group of
// instances of one device model is drawn with one draw per mesh part.
class InstanceBatches {
 public:
  // Instances of one device model drawn together: records first .. first + count - 1.
  struct Batch {
    std::shared_ptr<platform::gfx::Model> model;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  // Drops what was made on the previous device.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device);
  // Whether the device draws instanced.
  bool Enabled() const { return device_ && device_->SupportsInstancing(); }
  // Whether every part of the pass draws instanced (a model whose parts
  // lack such effects is drawn instance by instance).
  static bool CanDraw(const platform::gfx::Model& model, bool alpha);
  // How many parts the pass draws of the model.
  static int PartsOf(const platform::gfx::Model& model, bool alpha);

  // The frame's records: emptied, appended to, uploaded before the first draw.
  void Clear() { records_.clear(); }
  std::uint32_t Add(const platform::math::float4x4& world);
  std::uint32_t Size() const { return static_cast<std::uint32_t>(records_.size()); }
  void Upload(platform::gfx::DeviceContext& context);

  // Every mesh of the batch's model prepared for the pass and drawn with one
  // draw per part of the pass for all its instances.
  void Draw(platform::gfx::DeviceContext& context, const platform::gfx::CommonStates& states, const Batch& batch,
            bool alpha, bool wireframe, const platform::math::float4x4& view,
            const platform::math::float4x4& projection);
  // Every batch drawn as Draw does, but part by part with the parts of one
  // effect one after another (effects in the order they first come, parts
  // of one effect in the batches' order), so that a material's program,
  // constants and textures are bound once for all of them. Only for what
  // the depth test orders: the opaque pass.
  void DrawByEffect(platform::gfx::DeviceContext& context, const platform::gfx::CommonStates& states,
                    const std::vector<Batch>& batches, bool wireframe, const platform::math::float4x4& view,
                    const platform::math::float4x4& projection);

 private:
  platform::gfx::InputLayout& LayoutFor(const platform::gfx::ModelMeshPart& part);
  // Whether the batch has instances; throws when its records were not uploaded.
  bool Drawable(const Batch& batch) const;
  // One part of the batch's model for all its instances.
  void DrawPart(platform::gfx::DeviceContext& context, const platform::gfx::ModelMeshPart& part, const Batch& batch,
                const platform::math::float4x4& view, const platform::math::float4x4& projection);

  std::shared_ptr<platform::gfx::Device> device_;
  std::vector<platform::gfx::InstanceRecord> records_;
  std::shared_ptr<platform::gfx::Buffer> buffer_;
  // Instanced layouts by the parts' vertex declaration (one for every mesh
  // vertex part).
  std::map<const void*, std::shared_ptr<platform::gfx::InputLayout>> layouts_;
};

}  // namespace render
