// The official MCP TypeScript SDK, unchanged, as a client of a running quenvar-host: Client with
// StreamableHTTPClientTransport and a bearer token. Started by tests/scripts/mcp_sdk.sh, which
// passes the server's address, a pairing code and the host's standard input (to lock it).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync } from 'node:fs';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const base = process.env.QUENVAR_URL;
const pairingCode = process.env.QUENVAR_PAIRING_CODE;
const hostInput = process.env.QUENVAR_HOST_INPUT;
if (!base || !pairingCode || !hostInput) {
    throw new Error('QUENVAR_URL, QUENVAR_PAIRING_CODE and QUENVAR_HOST_INPUT must be set (run tests/scripts/mcp_sdk.sh)');
}

const toolNames = [
    'search_items', 'list_items', 'get_item', 'get_totp', 'read_reference', 'generate_password', 'create_login',
    'update_item', 'trash_item', 'get_document', 'share_item', 'list_vaults', 'vudududuza_summary',
];

async function pair() {
    const reply = await fetch(`${base}/v1/pair`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ code: pairingCode, name: 'SDK agent', kind: 'agent' }),
    });
    assert.equal(reply.status, 200, 'pairing by code');
    return (await reply.json()).token;
}

async function connect(token) {
    const client = new Client({ name: 'quenvar-sdk-test', version: '1.0.0' });
    const transport = new StreamableHTTPClientTransport(new URL(`${base}/mcp`), {
        requestInit: { headers: { Authorization: `Bearer ${token}` } },
    });
    await client.connect(transport);
    return client;
}

function textOf(result) {
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return result.content[0].text;
}

async function rejectsWith(promise, code, message) {
    await assert.rejects(promise, (error) => {
        assert.ok(error instanceof McpError, `an McpError, not ${error}`);
        assert.equal(error.code, code);
        assert.equal(error.message, `MCP error ${code}: ${message}`);
        return true;
    });
}

async function untilLocked() {
    for (let i = 0; i < 200; i++) {
        const status = await (await fetch(`${base}/v1/status`)).json();
        if (status.locked) return;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error('the host did not lock');
}

describe('the MCP SDK against the server', () => {
    let token;
    let client;

    before(async () => {
        token = await pair();
        client = await connect(token);
    });
    after(async () => {
        await client?.close();
    });

    it('connects and reads the server information', () => {
        assert.deepEqual(client.getServerVersion(), { name: 'Quenvar', version: client.getServerVersion().version });
        assert.match(client.getServerVersion().version, /^\d+\.\d+\.\d+/);
        assert.deepEqual(client.getServerCapabilities(), {
            tools: { listChanged: false },
            resources: { subscribe: false, listChanged: false },
            prompts: { listChanged: false },
        });
        assert.match(client.getInstructions(), /Only items the user marked “Allow AI agents” are visible\./);
    });

    it('pings', async () => {
        assert.deepEqual(await client.ping(), {});
    });

    it('lists the thirteen tools in order', async () => {
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((t) => t.name), toolNames);
        const getItem = tools.find((t) => t.name === 'get_item');
        assert.deepEqual(getItem.inputSchema.required, ['id']);
        assert.equal(getItem.inputSchema.properties.id.description, 'Item id, exact title, or a unique title prefix.');
    });

    it('lists and gets prompts', async () => {
        const { prompts } = await client.listPrompts();
        assert.deepEqual(prompts.map((p) => p.name), ['audit_passwords', 'find_login', 'rotate_password', 'save_credentials']);
        const reply = await client.getPrompt({ name: 'find_login', arguments: { site: 'mail.example.com' } });
        assert.equal(reply.description, 'Find a login');
        assert.equal(reply.messages.length, 1);
        assert.equal(reply.messages[0].role, 'user');
        assert.match(reply.messages[0].content.text, /^Find my login for mail\.example\.com: call search_items/);
        await rejectsWith(client.getPrompt({ name: 'Find_Login' }), -32602, 'Unknown prompt Find_Login');
    });

    it('lists resources and templates', async () => {
        const { resources } = await client.listResources();
        assert.equal(resources[0].uri, 'qvr://vaults');
        assert.equal(resources[0].description, 'All vaults with agent-visible item counts.');
        assert.ok(resources.some((r) => r.uri.startsWith('qvr://vault/')), 'a vault entry');
        for (const r of resources) assert.equal(r.mimeType, 'application/json');
        const { resourceTemplates } = await client.listResourceTemplates();
        assert.deepEqual(resourceTemplates.map((t) => t.uriTemplate), ['qvr://item/{id}', 'qvr://vault/{id}']);
    });

    it('calls tools on a success path', async () => {
        const generated = await client.callTool({ name: 'generate_password', arguments: { length: 32 } });
        assert.equal(generated.isError, false);
        assert.equal(textOf(generated).length, 32);
        const vaults = await client.callTool({ name: 'list_vaults', arguments: {} });
        assert.equal(vaults.isError, false);
        const list = JSON.parse(textOf(vaults));
        assert.ok(list.length >= 1);
        assert.deepEqual(Object.keys(list[0]).sort(), ['id', 'items', 'name']);
    });

    it('calls tools on a failure path', async () => {
        const unknown = await client.callTool({ name: 'drop_tables', arguments: {} });
        assert.equal(unknown.isError, true);
        assert.equal(textOf(unknown), 'Unknown tool drop_tables');
    });

    it('reads the vault list resource', async () => {
        const read = await client.readResource({ uri: 'qvr://vaults' });
        assert.equal(read.contents.length, 1);
        assert.equal(read.contents[0].uri, 'qvr://vaults');
        assert.equal(read.contents[0].mimeType, 'application/json');
        assert.ok(Array.isArray(JSON.parse(read.contents[0].text)));
        await rejectsWith(client.readResource({ uri: 'qvr://nothing' }), -32002, 'Unknown resource qvr://nothing');
    });

    it('refuses other methods on /mcp', async () => {
        const reply = await fetch(`${base}/mcp`, { headers: { Authorization: `Bearer ${token}` } });
        assert.equal(reply.status, 405);
        assert.deepEqual(await reply.json(), { error: 'Use POST' });
    });

    it('sees the locked state after the host is locked', async () => {
        appendFileSync(hostInput, 'lock\n');
        await untilLocked();
        const { resources } = await client.listResources();
        assert.deepEqual(resources, [{
            uri: 'qvr://vaults', name: 'Vaults', description: 'Locked — unlock Quenvar to list vaults.',
            mimeType: 'application/json',
        }]);
        for (const name of ['generate_password', 'list_vaults', 'no_such_tool']) {
            const result = await client.callTool({ name, arguments: {} });
            assert.equal(result.isError, true, name);
            assert.equal(textOf(result), 'Quenvar is locked. Ask the user to unlock the app, then try again.');
        }
        await rejectsWith(client.readResource({ uri: 'qvr://vaults' }), -32002,
            'Quenvar is locked. Ask the user to unlock the app.');
        assert.equal((await client.listTools()).tools.length, 13);
        assert.deepEqual(await client.ping(), {});
    });
});
