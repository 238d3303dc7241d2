// The official MCP TypeScript SDK's StdioClientTransport starting `qvr mcp` as its server process,
// against a running quenvar-host. Started by tests/scripts/cli_mcp_sdk.sh, which pairs qvr first and
// passes its path, HOME (where its token lives) and the host's address. The SDK gives a child only
// a few variables of its own, so each transport is handed its environment explicitly.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const qvr = process.env.QVR_BINARY;
const home = process.env.QVR_TEST_HOME;
const base = process.env.QVR_TEST_URL;
const deadBase = process.env.QVR_TEST_DEAD_URL;
const unpairedHome = process.env.QVR_TEST_UNPAIRED_HOME;
if (!qvr || !home || !base || !deadBase || !unpairedHome) {
    throw new Error('run tests/scripts/cli_mcp_sdk.sh: QVR_BINARY, QVR_TEST_HOME, QVR_TEST_URL, ... must be set');
}

function bridge(env) {
    return new StdioClientTransport({
        command: qvr,
        args: ['mcp'],
        env: { PATH: process.env.PATH, ...env },
        stderr: 'pipe',
    });
}

async function connected(env) {
    const client = new Client({ name: 'qvr-bridge-test', version: '1.0.0' });
    await client.connect(bridge(env));
    return client;
}

async function refusedWith(env, message) {
    const client = new Client({ name: 'qvr-bridge-test', version: '1.0.0' });
    await assert.rejects(client.connect(bridge(env)), (error) => {
        assert.ok(error instanceof McpError, `an McpError, not ${error}`);
        assert.equal(error.code, -32000);
        assert.equal(error.message, `MCP error -32000: ${message}`);
        return true;
    });
    await client.close();
}

describe('qvr mcp under the MCP SDK', () => {
    let client;
    before(async () => {
        client = await connected({ HOME: home, QVR_URL: base });
    });
    after(async () => {
        await client?.close();
    });

    it('initializes with the server behind the bridge', () => {
        assert.equal(client.getServerVersion().name, 'Quenvar');
        assert.ok(client.getServerCapabilities().tools, 'tools offered');
    });

    it('lists the tools', async () => {
        const { tools } = await client.listTools();
        assert.equal(tools.length, 13);
        assert.ok(tools.some((t) => t.name === 'generate_password'));
    });

    it('calls a tool', async () => {
        const generated = await client.callTool({ name: 'generate_password', arguments: { length: 24 } });
        assert.equal(generated.isError, false);
        assert.equal(generated.content[0].text.length, 24);
        const vaults = await client.callTool({ name: 'list_vaults', arguments: {} });
        assert.equal(vaults.isError, false);
        assert.match(vaults.content[0].text, /Personal/);
    });

    it('pings through the bridge', async () => {
        assert.deepEqual(await client.ping(), {});
    });
});

describe('qvr mcp failures as JSON-RPC errors', () => {
    it('says the CLI is not paired', async () => {
        await refusedWith({ HOME: unpairedHome, QVR_URL: base },
            'The qvr CLI is not paired. Ask the user to run `qvr pair <code>`.');
    });

    it('says the app is not running', async () => {
        await refusedWith({ HOME: home, QVR_URL: deadBase }, 'Quenvar app is not running. Ask the user to open it.');
    });
});
