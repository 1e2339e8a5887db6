/*
 * Gathers one record per instance, copies them to a vertex buffer and draws ranges of them with
 * one call per mesh part. A frame runs in a fixed order: Clear, Add for each instance, Upload,
 * then Draw or DrawByEffect. A batch is a first index and a count, so the instances of one model
 * have to be added one after another. Buffer and input layouts outlive the frame and go only when
 * the device changes.
 */
#include "render/instance_batches.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace render {

namespace gfx = platform::gfx;
namespace math = platform::math;

void InstanceBatches::SetDevice(std::shared_ptr<gfx::Device> device) {
  if (device == device_) return;
  device_ = std::move(device);
  buffer_.reset();
  layouts_.clear();
  records_.clear();
}

bool InstanceBatches::CanDraw(const gfx::Model& model, bool alpha) {
  for (const auto& mesh : model.meshes) {
    if (mesh && !mesh->CanDrawInstanced(alpha)) return false;
  }
  return true;
}

// The conditional covers the whole && test, so a null part adds 0.
int InstanceBatches::PartsOf(const gfx::Model& model, bool alpha) {
  int parts = 0;
  for (const auto& mesh : model.meshes) {
    if (!mesh) continue;
    for (const auto& part : mesh->meshParts) parts += part && part->isAlpha == alpha ? 1 : 0;
  }
  return parts;
}

// The index returned for a group's first instance is what its Batch::first needs.
std::uint32_t InstanceBatches::Add(const math::float4x4& world) {
  records_.push_back(gfx::InstanceRecord::Of(world));
  return static_cast<std::uint32_t>(records_.size() - 1);
}

void InstanceBatches::Upload(gfx::DeviceContext& context) {
  if (records_.empty() || !device_) return;
  const std::size_t bytes = records_.size() * sizeof(gfx::InstanceRecord);
  if (!buffer_ || buffer_->Desc().byteWidth < bytes) {
    // Grown with room to spare, so a view that fills up a little does not
    // make a new buffer every frame.
    std::size_t capacity = buffer_ ? buffer_->Desc().byteWidth : 256 * sizeof(gfx::InstanceRecord);
    while (capacity < bytes) capacity *= 2;
    // Doubling starts from the current size: 600 records against a buffer for 256 go to 512, then
    // to 1024.
    buffer_ = device_->CreateBuffer({capacity, gfx::BufferKind::Vertex, true}, nullptr);
  }
  context.UpdateBuffer(*buffer_, records_.data(), bytes);
}

gfx::InputLayout& InstanceBatches::LayoutFor(const gfx::ModelMeshPart& part) {
  // The reference is to the map's own slot, so the layout made below is kept for later parts with
  // the same declaration.
  std::shared_ptr<gfx::InputLayout>& layout = layouts_[part.vbDecl.get()];
  if (!layout) {
    const std::vector<gfx::InputElement> elements = gfx::InstancedLayoutElements(part);
    layout = device_->CreateInputLayout(elements.data(), elements.size(), part.effect->GetInstancedVertexShaderBytecode());
  }
  return *layout;
}

void InstanceBatches::Draw(gfx::DeviceContext& context, const gfx::CommonStates& states, const Batch& batch, bool alpha,
                           bool wireframe, const math::float4x4& view, const math::float4x4& projection) {
  if (!Drawable(batch)) return;
  for (const auto& mesh : batch.model->meshes) {
    if (!mesh) continue;
    mesh->PrepareForRendering(context, states, alpha, wireframe);
    for (const auto& part : mesh->meshParts) {
      if (part && part->isAlpha == alpha) DrawPart(context, *part, batch, view, projection);
    }
  }
}

bool InstanceBatches::Drawable(const Batch& batch) const {
  if (!batch.model || batch.count == 0) return false;
  // With 10 records, first 8 and count 3 reach 11 and throw. Empty batches have already returned,
  // so they need no upload.
  if (!buffer_ || batch.first + batch.count > records_.size()) {
    throw std::logic_error("instance records are drawn before they are uploaded");
  }
  return true;
}

// No world matrix is set on the effect, since each instance's record carries its own.
void InstanceBatches::DrawPart(gfx::DeviceContext& context, const gfx::ModelMeshPart& part, const Batch& batch,
                               const math::float4x4& view, const math::float4x4& projection) {
  part.effect->SetView(view);
  part.effect->SetProjection(projection);
  part.DrawInstanced(context, LayoutFor(part), *buffer_, batch.first, batch.count);
}

void InstanceBatches::DrawByEffect(gfx::DeviceContext& context, const gfx::CommonStates& states,
                                   const std::vector<Batch>& batches, bool wireframe, const math::float4x4& view,
                                   const math::float4x4& projection) {
  struct PartDraw {
    std::size_t effectOrder;
    const Batch* batch;
    const gfx::ModelMesh* mesh;
    const gfx::ModelMeshPart* part;
  };
  // The entries point into the caller's batches and their models, which must stay unchanged until
  // the last draw.
  std::vector<PartDraw> draws;
  std::unordered_map<const gfx::Effect*, std::size_t> effectOrder;
  for (const Batch& batch : batches) {
    if (!Drawable(batch)) continue;
    for (const auto& mesh : batch.model->meshes) {
      if (!mesh) continue;
      for (const auto& part : mesh->meshParts) {
        if (!part || part->isAlpha) continue;
        // The size is read before the insertion, and an effect already known keeps its number:
        // effects A, B, A get 0, 1, 0.
        const std::size_t order = effectOrder.try_emplace(part->effect.get(), effectOrder.size()).first->second;
        draws.push_back({order, &batch, mesh.get(), part.get()});
      }
    }
  }
  // The sort has to be stable to keep the batches' order within one effect.
  std::stable_sort(draws.begin(), draws.end(),
                   [](const PartDraw& a, const PartDraw& b) { return a.effectOrder < b.effectOrder; });
  for (const PartDraw& draw : draws) {
    // Neighbours in the sorted list may belong to different meshes, so the mesh is prepared again
    // for each part.
    draw.mesh->PrepareForRendering(context, states, false, wireframe);
    DrawPart(context, *draw.part, *draw.batch, view, projection);
  }
}

}  // namespace render
