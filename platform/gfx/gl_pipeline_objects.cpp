/*
 * Builds the GL buffers, shaders, programs and samplers, either in the constructor on the
 * context's thread or at the first Name() or Handle() call. Shader source goes through PrepareGlsl
 * before it is compiled, and linking a program asks both stages for their handles, which compiles
 * them if that has not happened yet. For shaders, programs and samplers a zero handle means not
 * built; buffers keep a separate flag. Destructors pass the GL name to RunOnOwner and skip objects
 * that were never built.
 */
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

// GL's length counts the terminating null, so a log of "error" and a newline reports 7; trimming
// both leaves "error". An empty log becomes "no log", so exception messages always say something.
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
    // For a blank line, then "#version 300 es", then "in vec3 p;", the blank line makes firstLine
    // 2 and the dropped version line makes it 3, which is where "in vec3 p;" stands in the file.
    for (std::size_t i = 0; i < start; ++i) firstLine += body[i] == '\n';
    std::size_t end = body.find('\n', start);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    ++firstLine;
  }
  // GLSL allows only white space and comments before #version, so the define has to come after it.
  std::string text = "#version 330 core\n";
  // Renames the shader's own main, so that the main appended below becomes the entry point and can
  // adjust gl_Position after it has run.
  if (stage == ShaderStage::Vertex) text += "#define main game_vertex_main\n";
  text += "#line " + std::to_string(firstLine) + "\n";
  text += body;
  if (stage == ShaderStage::Vertex) {
    // The leading newline ends a last source line without a line break, since a directive must
    // start its own line. With w = 4, depths 0, 1 and 4 become -4, -2 and 4.
    text += "\n#undef main\nvoid main() {\n  game_vertex_main();\n"
            "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
  }
  return text;
}

GlBuffer::GlBuffer(std::shared_ptr<GlContext> context, const BufferDesc& desc, const void* initialData)
    : GlOwned(std::move(context)), desc_(desc) {
  if (context_->OnOwnerThread()) {
    Realise(initialData);
  } else if (initialData) {
    const auto* bytes = static_cast<const std::uint8_t*>(initialData);
    // The copy takes byteWidth bytes, so initialData must hold at least that many; the caller may
    // free it afterwards.
    pendingData_.assign(bytes, bytes + desc.byteWidth);
  }
}

void GlBuffer::Realise(const void* initialData) const {
  context_->MakeCurrent();
  DiscardGlErrors();
  glGenBuffers(1, &name_);
  // The copy target leaves the vertex array's index binding alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  // The usage is only a hint to the driver. Constant buffers get the dynamic hint even when the
  // description does not ask for it.
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(desc_.byteWidth), initialData,
               desc_.dynamic || desc_.kind == BufferKind::Constant ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    // A constructor that throws runs no destructor, so the name is released here. With realised_
    // still false, a later Name() starts over.
    glDeleteBuffers(1, &name_);
    name_ = 0;
    throw std::runtime_error(std::string("cannot create the buffer: ") + GlErrorName(error));
  }
  realised_ = true;
}

GLuint GlBuffer::Name() const {
  if (!realised_) {
    // A null pointer makes glBufferData allocate the storage without filling it.
    Realise(pendingData_.empty() ? nullptr : pendingData_.data());
    pendingData_ = {};
  }
  return name_;
}

GlBuffer::~GlBuffer() {
  if (name_ != 0) context_->RunOnOwner([name = name_] { glDeleteBuffers(1, &name); });
}

GlShader::GlShader(std::shared_ptr<GlContext> context, ShaderStage stage, std::string_view source, std::string name)
    : GlOwned(std::move(context)), stage_(stage), name_(std::move(name)), source_(PrepareGlsl(stage, source)) {
  if (context_->OnOwnerThread()) Compile();
}

void GlShader::Compile() const {
  context_->MakeCurrent();
  GLuint handle = glCreateShader(stage_ == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* pointer = source_.c_str();
  glShaderSource(handle, 1, &pointer, nullptr);
  glCompileShader(handle);
  GLint compiled = GL_FALSE;
  glGetShaderiv(handle, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    std::string log = InfoLog(handle, false);
    // handle_ stays zero and source_ is kept, so each later Handle() compiles again and throws the
    // same way.
    glDeleteShader(handle);
    throw std::runtime_error(name_ + ": " + log);
  }
  // Stored only after success; from here on Handle() never compiles again, so the source can go.
  handle_ = handle;
  source_ = {};
}

GLuint GlShader::Handle() const {
  if (handle_ == 0) Compile();
  return handle_;
}

GlShader::~GlShader() {
  if (handle_ != 0) context_->RunOnOwner([handle = handle_] { glDeleteShader(handle); });
}

// shared_from_this throws std::bad_weak_ptr unless both shaders are already owned by a shared_ptr.
// Sharing them lets the caller drop its shaders before the context's thread links.
GlShaderProgram::GlShaderProgram(std::shared_ptr<GlContext> context, GlShader& vertexStage, GlShader& pixelStage)
    : GlOwned(std::move(context)),
      name_(vertexStage.Name() + "+" + pixelStage.Name()),
      vertexStage_(vertexStage.shared_from_this()),
      pixelStage_(pixelStage.shared_from_this()) {
  if (context_->OnOwnerThread()) Link();
}

void GlShaderProgram::Link() const {
  // A stage that has not been compiled yet is compiled here, so its compile error surfaces before
  // any program object exists.
  GLuint vertex = vertexStage_->Handle(), pixel = pixelStage_->Handle();
  context_->MakeCurrent();
  GLuint handle = glCreateProgram();
  glAttachShader(handle, vertex);
  glAttachShader(handle, pixel);
  glLinkProgram(handle);
  // The linked program no longer needs its shaders. While attached, a deleted shader would live on
  // until the program itself was deleted.
  glDetachShader(handle, vertex);
  glDetachShader(handle, pixel);
  GLint linked = GL_FALSE;
  glGetProgramiv(handle, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::string log = InfoLog(handle, true);
    glDeleteProgram(handle);
    throw std::runtime_error(vertexStage_->Name() + " with " + pixelStage_->Name() + ": " + log);
  }
  // The block named Constants reads from uniform binding point 0, so the constant buffer must be
  // bound there. A program without an active block of that name is left alone.
  GLuint block = glGetUniformBlockIndex(handle, "Constants");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(handle, block, 0);
  // glUniform1i writes to the program in use, so this one is made current briefly and the previous
  // one is put back.
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(handle);
  for (int unit = 0; unit < kShaderSlots; ++unit) {
    // The location is -1 for a name the shader lacks or does not use. Otherwise Texture3 samples
    // from unit 3, which stays stored in the program.
    GLint location = glGetUniformLocation(handle, ("Texture" + std::to_string(unit)).c_str());
    if (location >= 0) glUniform1i(location, unit);
  }
  glUseProgram(static_cast<GLuint>(previous));
  handle_ = handle;
  vertexStage_.reset();
  pixelStage_.reset();
}

GLuint GlShaderProgram::Handle() const {
  if (handle_ == 0) Link();
  return handle_;
}

GlShaderProgram::~GlShaderProgram() {
  if (handle_ != 0) context_->RunOnOwner([handle = handle_] { glDeleteProgram(handle); });
}

GlSamplerState::GlSamplerState(std::shared_ptr<GlContext> context, const SamplerDesc& desc)
    : GlOwned(std::move(context)), desc_(desc) {
  if (context_->OnOwnerThread()) Handle();
}

GLuint GlSamplerState::Handle() const {
  if (handle_ != 0) return handle_;
  context_->MakeCurrent();
  glGenSamplers(1, &handle_);
  bool point = desc_.filter == Filter::Point;
  // Minification always goes through the mip levels, while magnification has none to choose from.
  // Anisotropic filtering starts from the same linear settings as the default.
  glSamplerParameteri(handle_, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(handle_, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(desc_.addressU)));
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(desc_.addressV)));
  glSamplerParameteri(handle_, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(desc_.addressW)));
  glSamplerParameterf(handle_, GL_TEXTURE_MIN_LOD, desc_.minLod);
  glSamplerParameterf(handle_, GL_TEXTURE_MAX_LOD, desc_.maxLod);
  // Anisotropy became core in OpenGL 4.6, which epoxy reports as 46; before that it needs the
  // extension. Lacking both, the sampler stays trilinear, as setting the parameter would raise a
  // GL error.
  if (desc_.filter == Filter::Anisotropic &&
      (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))) {
    glSamplerParameterf(handle_, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(desc_.maxAnisotropy));
  }
  return handle_;
}

GlSamplerState::~GlSamplerState() {
  if (handle_ != 0) context_->RunOnOwner([handle = handle_] { glDeleteSamplers(1, &handle); });
}

}  // namespace platform::gfx
