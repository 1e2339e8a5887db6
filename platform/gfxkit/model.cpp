/*
 * Draws models part by part, either one object at a time or as many instances in one call.
 * Model::Draw makes an opaque and then an alpha pass; in each, a mesh first binds its states, then
 * gives the matrices to the effects of the matching parts and draws them. ModelMesh::Draw binds no
 * blend, depth or cull state itself, so PrepareForRendering has to come first. The instanced path
 * starts at the part: its caller builds the layout from InstancedLayoutElements and supplies the
 * instance buffer.
 */
#include "platform/gfxkit/model.h"

#include <stdexcept>

namespace platform::gfx {

ModelMeshPart::~ModelMeshPart() = default;

void ModelMeshPart::Draw(DeviceContext& context, Effect& drawEffect, InputLayout& layout,
                         const std::function<void()>& setCustomState) const {
  if (!vertexBuffer || !indexBuffer) throw std::logic_error("a mesh part without buffers cannot be drawn");
  context.IASetInputLayout(&layout);
  context.IASetVertexBuffer(vertexBuffer.get(), vertexStride, 0);
  context.IASetIndexBuffer(indexBuffer.get(), indexFormat, 0);
  drawEffect.Apply(context);
  // The callback comes after the effect so that its changes win over the effect's. The topology is
  // bound after it, so a topology set by the callback does not last.
  if (setCustomState) setCustomState();
  context.IASetPrimitiveTopology(primitiveType);
  context.DrawIndexed(indexCount, startIndex, vertexOffset);
}

bool ModelMeshPart::CanDrawInstanced() const {
  // A missing effect also gives false, which is what lets DrawInstanced use the effect after this
  // one check.
  if (!effect || !effect->SupportsInstancing() || !vbDecl || vbDecl->size() != 5) return false;
  for (const InputElement& element : *vbDecl) {
    if (element.inputSlot != kVertexSlot) return false;
  }
  return true;
}

void ModelMeshPart::DrawInstanced(DeviceContext& context, InputLayout& instancedLayout, Buffer& instances,
                                  std::uint32_t first, std::uint32_t count) const {
  if (!vertexBuffer || !indexBuffer) throw std::logic_error("a mesh part without buffers cannot be drawn");
  if (!CanDrawInstanced()) throw std::logic_error("this mesh part cannot be drawn instanced");
  context.IASetInputLayout(&instancedLayout);
  context.IASetVertexBuffer(vertexBuffer.get(), vertexStride, 0);
  // The offset is in bytes: `first` = 3 skips three whole records.
  context.IASetInstanceBuffer(&instances, sizeof(InstanceRecord), first * std::uint32_t(sizeof(InstanceRecord)));
  context.IASetIndexBuffer(indexBuffer.get(), indexFormat, 0);
  // No matrices are set here, unlike in ModelMesh::Draw; whatever the effect needs must be given
  // to it beforehand.
  effect->ApplyInstanced(context);
  context.IASetPrimitiveTopology(primitiveType);
  context.DrawIndexedInstanced(indexCount, count, startIndex, vertexOffset);
}

std::vector<InputElement> InstancedLayoutElements(const ModelMeshPart& part) {
  std::vector<InputElement> elements;
  if (part.vbDecl) elements = *part.vbDecl;
  const std::vector<InputElement>& perInstance = InstanceRecordElements();
  elements.insert(elements.end(), perInstance.begin(), perInstance.end());
  return elements;
}

void ModelMesh::PrepareForRendering(DeviceContext& context, const CommonStates& states, bool alpha,
                                    bool wireframe) const {
  const float noFactor[4] = {0, 0, 0, 0};
  if (alpha) {
    context.OMSetBlendState(pmalpha ? states.AlphaBlend() : states.NonPremultiplied(), noFactor, 0xFFFFFFFF);
    context.OMSetDepthStencilState(states.DepthRead(), 0);
  } else {
    context.OMSetBlendState(states.Opaque(), noFactor, 0xFFFFFFFF);
    context.OMSetDepthStencilState(states.DepthDefault(), 0);
  }
  if (wireframe) {
    context.RSSetState(states.Wireframe());
  } else {
    context.RSSetState(ccw ? states.CullCounterClockwise() : states.CullClockwise());
  }
  SamplerState* samplers[] = {states.LinearWrap(), states.LinearWrap()};
  context.PSSetSamplers(0, 2, samplers);
}

void ModelMesh::Draw(DeviceContext& context, const math::float4x4& world, const math::float4x4& view,
                     const math::float4x4& projection, bool alpha,
                     const std::function<void()>& setCustomState) const {
  for (const auto& part : meshParts) {
    if (!part || part->isAlpha != alpha) continue;
    if (!part->effect || !part->inputLayout) throw std::logic_error("a mesh part without effect or layout cannot be drawn");
    part->effect->SetMatrices(world, view, projection);
    part->Draw(context, *part->effect, *part->inputLayout, setCustomState);
  }
}

// A pass without parts gives true, as there is nothing in it that would need the ordinary path.
bool ModelMesh::CanDrawInstanced(bool alpha) const {
  for (const auto& part : meshParts) {
    if (part && part->isAlpha == alpha && !part->CanDrawInstanced()) return false;
  }
  return true;
}

void Model::Draw(DeviceContext& context, const CommonStates& states, const math::float4x4& world,
                 const math::float4x4& view, const math::float4x4& projection, bool wireframe) const {
  // Alpha parts only read depth, so the opaque parts of all meshes must have written theirs first
  // to hide what lies behind them.
  for (bool alpha : {false, true}) {
    for (const auto& mesh : meshes) {
      mesh->PrepareForRendering(context, states, alpha, wireframe);
      mesh->Draw(context, world, view, projection, alpha);
    }
  }
}

}  // namespace platform::gfx
