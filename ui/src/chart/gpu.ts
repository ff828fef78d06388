// The WebGPU trace renderer: draws only the traces, on a second canvas above
// the 2D one, from one vertex buffer rebuilt per frame. `createGpuRenderer`
// gives none when the web view offers no adapter, device or context, and any
// failure on the way is the same as none.
import { plotRect } from './geometry';
import { buildTraceVertices, FLOATS_PER_VERTEX, VertexArray } from './gpuVertices';
import type { ChartFrame } from './render';

// The few WebGPU members used here (the page's TypeScript has no WebGPU types).
interface GpuBuffer {
  destroy(): void;
}
interface GpuTexture {
  createView(): unknown;
  width: number;
  height: number;
}
interface GpuPass {
  setPipeline(p: unknown): void;
  setVertexBuffer(slot: number, b: GpuBuffer): void;
  setScissorRect(x: number, y: number, w: number, h: number): void;
  draw(vertices: number): void;
  end(): void;
}
interface GpuDevice {
  createShaderModule(d: { code: string }): unknown;
  createRenderPipeline(d: unknown): unknown;
  createBuffer(d: { size: number; usage: number }): GpuBuffer;
  createCommandEncoder(): { beginRenderPass(d: unknown): GpuPass; finish(): unknown };
  queue: { writeBuffer(b: GpuBuffer, offset: number, data: Float32Array, dataOffset: number, size: number): void; submit(c: unknown[]): void };
  lost: Promise<unknown>;
  destroy(): void;
}
interface GpuContext {
  configure(d: { device: GpuDevice; format: string; alphaMode: string }): void;
  unconfigure(): void;
  getCurrentTexture(): GpuTexture;
}
interface Gpu {
  requestAdapter(): Promise<{ requestDevice(): Promise<GpuDevice> } | null>;
  getPreferredCanvasFormat(): string;
}

// GPUBufferUsage.VERTEX | GPUBufferUsage.COPY_DST
const VERTEX_USAGE = 0x20 | 0x08;

const SHADER = `
struct Out {
  @builtin(position) position: vec4f,
  @location(0) color: vec4f,
};

@vertex
fn vs(@location(0) position: vec2f, @location(1) color: vec4f) -> Out {
  var out: Out;
  out.position = vec4f(position, 0.0, 1.0);
  out.color = color;
  return out;
}

@fragment
fn fs(@location(0) color: vec4f) -> @location(0) vec4f {
  return color;
}
`;

export interface GpuTraceRenderer {
  draw(frame: ChartFrame): void;
  dispose(): void;
}

export async function createGpuRenderer(canvas: HTMLCanvasElement, onLost: () => void): Promise<GpuTraceRenderer | null> {
  const gpu = (navigator as Navigator & { gpu?: Gpu }).gpu;
  if (!gpu) return null;
  let device: GpuDevice | null = null;
  try {
    const adapter = await gpu.requestAdapter();
    if (!adapter) return null;
    device = await adapter.requestDevice();
    const context = canvas.getContext('webgpu') as unknown as GpuContext | null;
    if (!context) {
      device.destroy();
      return null;
    }
    const format = gpu.getPreferredCanvasFormat();
    context.configure({ device, format, alphaMode: 'premultiplied' });
    const module = device.createShaderModule({ code: SHADER });
    const pipeline = device.createRenderPipeline({
      layout: 'auto',
      vertex: {
        module,
        entryPoint: 'vs',
        buffers: [
          {
            arrayStride: FLOATS_PER_VERTEX * 4,
            attributes: [
              { shaderLocation: 0, offset: 0, format: 'float32x2' },
              { shaderLocation: 1, offset: 8, format: 'float32x4' },
            ],
          },
        ],
      },
      fragment: { module, entryPoint: 'fs', targets: [{ format }] },
      primitive: { topology: 'triangle-list' },
    });
    return new Renderer(canvas, device, context, pipeline, onLost);
  } catch (err) {
    console.warn('[chart] WebGPU unavailable:', err);
    try {
      device?.destroy();
    } catch {
      // Already gone.
    }
    return null;
  }
}

class Renderer implements GpuTraceRenderer {
  private disposed = false;
  private buffer: GpuBuffer | null = null;
  private readonly vertices = new VertexArray();

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly device: GpuDevice,
    private readonly context: GpuContext,
    private readonly pipeline: unknown,
    onLost: () => void,
  ) {
    void device.lost.then(() => {
      if (!this.disposed) onLost();
    });
  }

  draw(frame: ChartFrame): void {
    if (this.disposed) return;
    const pw = Math.round(frame.width * frame.dpr);
    const ph = Math.round(frame.height * frame.dpr);
    if (this.canvas.width !== pw) this.canvas.width = pw;
    if (this.canvas.height !== ph) this.canvas.height = ph;

    const plot = plotRect(frame.width, frame.height);
    buildTraceVertices(frame, plot, this.vertices);
    const bytes = this.vertices.length * 4;
    this.buffer?.destroy();
    this.buffer = this.device.createBuffer({ size: Math.max(4, bytes), usage: VERTEX_USAGE });
    if (bytes > 0) this.device.queue.writeBuffer(this.buffer, 0, this.vertices.data, 0, this.vertices.length);

    const texture = this.context.getCurrentTexture();
    const encoder = this.device.createCommandEncoder();
    const pass = encoder.beginRenderPass({
      colorAttachments: [{ view: texture.createView(), clearValue: { r: 0, g: 0, b: 0, a: 0 }, loadOp: 'clear', storeOp: 'store' }],
    });
    const x = Math.min(texture.width, Math.max(0, Math.round(plot.left * frame.dpr)));
    const y = Math.min(texture.height, Math.max(0, Math.round(plot.top * frame.dpr)));
    const w = Math.max(0, Math.min(texture.width - x, Math.round(plot.width * frame.dpr)));
    const h = Math.max(0, Math.min(texture.height - y, Math.round(plot.height * frame.dpr)));
    pass.setScissorRect(x, y, w, h);
    if (this.vertices.vertices > 0) {
      pass.setPipeline(this.pipeline);
      pass.setVertexBuffer(0, this.buffer);
      pass.draw(this.vertices.vertices);
    }
    pass.end();
    this.device.queue.submit([encoder.finish()]);
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.buffer?.destroy();
    this.buffer = null;
    try {
      this.context.unconfigure();
    } catch {
      // The context may already be gone with its device.
    }
    this.device.destroy();
  }
}
