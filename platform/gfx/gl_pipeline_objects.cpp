#include "platform/gfx/gl_pipeline_objects.h"

#include <stdexcept>

namespace platform::gfx {
namespace {

GLenum AddressOf(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
  }
  return GL_CLAMP_TO_EDGE;
}

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  std::string log(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) {
    if (program) {
      glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
      glGetShaderInfoLog(object, length, nullptr, log.data());
    }
  }
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log.empty() ? "no log" : log;
}

}  // namespace

std::string PrepareGlsl(ShaderStage stage, std::string_view source) {
  // A leading version line is replaced; the #line directive keeps the
  // compiler's line numbers those of the file.
  int firstLine = 1;
  std::string_view body = source;
  std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && body.substr(start, 8) == "#version") {
    for (std::size_t i = 0; i < start; ++i) firstLine += body[i] == '\n';
    std::size_t end = body.find('\n', start);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    ++firstLine;
  }
  std::string text = "#version 330 core\n";
  if (stage == ShaderStage::Vertex) text += "#define main game_vertex_main\n";
  text += "#line " + std::to_string(firstLine) + "\n";
  text += body;
  if (stage == ShaderStage::Vertex) {
    text += "\n#undef main\nvoid main() {\n  game_vertex_main();\n"
            "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
  }
  return text;
}

GlBuffer::GlBuffer(std::shared_ptr<GlContext> context, const BufferDesc& desc, const void* initialData)
    : GlOwned(std::move(context)), desc_(desc) {
  context_->MakeCurrent();
  DiscardGlErrors();
  glGenBuffers(1, &name_);
  // The copy target leaves the vertex array's index binding alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(desc.byteWidth), initialData,
               desc.dynamic || desc.kind == BufferKind::Constant ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    glDeleteBuffers(1, &name_);
    throw std::runtime_error(std::string("cannot create the buffer: ") + GlErrorName(error));
  }
}

GlBuffer::~GlBuffer() {
  if (context_->TryMakeCurrent()) glDeleteBuffers(1, &name_);
}

GlShader::GlShader(std::shared_ptr<GlContext> context, ShaderStage stage, std::string_view source, std::string name)
    : GlOwned(std::move(context)), stage_(stage), name_(std::move(name)) {
  context_->MakeCurrent();
  std::string text = PrepareGlsl(stage, source);
  handle_ = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* pointer = text.c_str();
  glShaderSource(handle_, 1, &pointer, nullptr);
  glCompileShader(handle_);
  GLint compiled = GL_FALSE;
  glGetShaderiv(handle_, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    std::string log = InfoLog(handle_, false);
    glDeleteShader(handle_);
    throw std::runtime_error(name_ + ": " + log);
  }
}

GlShader::~GlShader() {
  if (context_->TryMakeCurrent()) glDeleteShader(handle_);
}

GlShaderProgram::GlShaderProgram(std::shared_ptr<GlContext> context, GlShader& vertexStage, GlShader& pixelStage)
    : GlOwned(std::move(context)), name_(vertexStage.Name() + "+" + pixelStage.Name()) {
  context_->MakeCurrent();
  handle_ = glCreateProgram();
  glAttachShader(handle_, vertexStage.Handle());
  glAttachShader(handle_, pixelStage.Handle());
  glLinkProgram(handle_);
  glDetachShader(handle_, vertexStage.Handle());
  glDetachShader(handle_, pixelStage.Handle());
  GLint linked = GL_FALSE;
  glGetProgramiv(handle_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::string log = InfoLog(handle_, true);
    glDeleteProgram(handle_);
    throw std::runtime_error(vertexStage.Name() + " with " + pixelStage.Name() + ": " + log);
  }
  GLuint block = glGetUniformBlockIndex(handle_, "Constants");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(handle_, block, 0);
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(handle_);
  for (int unit = 0; unit < kShaderSlots; ++unit) {
    GLint location = glGetUniformLocation(handle_, ("Texture" + std::to_string(unit)).c_str());
    if (location >= 0) glUniform1i(location, unit);
  }
  glUseProgram(static_cast<GLuint>(previous));
}

GlShaderProgram::~GlShaderProgram() {
  if (context_->TryMakeCurrent()) glDeleteProgram(handle_);
}

GlSamplerState::GlSamplerState(std::shared_ptr<GlContext> context, const SamplerDesc& desc)
    : GlOwned(std::move(context)), desc_(desc) {
  context_->MakeCurrent();
  glGenSamplers(1, &handle_);
  bool point = desc.filter == Filter::Point;
  glSamplerParameteri(handle_, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(handle_, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(desc.addressU)));
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(desc.addressV)));
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(desc.addressW)));
  glSamplerParameterf(handle_, GL_TEXTURE_MIN_LOD, desc.minLod);
  glSamplerParameterf(handle_, GL_TEXTURE_MAX_LOD, desc.maxLod);
  if (desc.filter == Filter::Anisotropic &&
      (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))) {
    glSamplerParameterf(handle_, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(desc.maxAnisotropy));
  }
}

GlSamplerState::~GlSamplerState() {
  if (context_->TryMakeCurrent()) glDeleteSamplers(1, &handle_);
}

}  // namespace platform::gfx
